#include "shell/sync_badge.h"

#include "core/offline.h"
#include "core/translations.h"
#include "shell/home_shell_parts.h"
#include "shell/home_shell_store.h"
#include "kit/style.h"
#include "kit/navigator.h"
#include "kit/settings_kit.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/text_labels.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace shell {

namespace {

constexpr QRgb kOrange = 0xFFEF6C00;
constexpr char32_t kOnlineIcon = 0xE091;
constexpr char32_t kOfflineIcon = 0xE08D;

QFont chipFont() { return kit::textStyle(kit::TextRole::labelMedium).font(); }

QString errorOf(const QJsonValue& value)
{
    if (value.isString()) return value.toString();
    if (value.isNull() || value.isUndefined()) return QString();
    if (value.isDouble()) return QString::number(value.toDouble());
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromUtf8(QJsonDocument::fromVariant(value.toVariant()).toJson(QJsonDocument::Compact));
}

QToolButton* rowButton(char32_t icon, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(kit::icon(icon, 20, kit::palette::color(kit::palette::ink)));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(36, 36);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

SyncBadgeState syncBadgeState(bool online, int queued, int rejected, bool syncing)
{
    SyncBadgeState state;
    if (online && queued == 0 && rejected == 0) {
        state.kind = syncing ? SyncBadgeState::Kind::spinner : SyncBadgeState::Kind::hidden;
        return state;
    }
    QStringList parts;
    if (!online) parts << core::tr(QStringLiteral("offline"));
    if (queued > 0) parts << core::tr(QStringLiteral("queued")) + core::colon() + QString::number(queued);
    if (rejected > 0) parts << core::tr(QStringLiteral("rejected")) + core::colon() + QString::number(rejected);
    state.kind = SyncBadgeState::Kind::chip;
    state.label = parts.join(QStringLiteral(" · "));
    state.icon = online ? kOnlineIcon : kOfflineIcon;
    state.opensRejected = rejected > 0;
    return state;
}

// ---- SyncBadge -------------------------------------------------------------------

SyncBadge::SyncBadge(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("syncBadge"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    connect(&ShellStore::instance(), &ShellStore::changed, this, &SyncBadge::follow);
    connect(&core::Offline::instance(), &core::Offline::changed, this, &SyncBadge::follow);
    connect(this, &QAbstractButton::clicked, this, &SyncBadge::onTap);
    follow();
}

void SyncBadge::follow()
{
    const ShellStore& store = ShellStore::instance();
    const core::Offline& offline = core::Offline::instance();
    state_ = syncBadgeState(store.online() && offline.reachable(), store.outboxCount() + int(offline.ownQueue().size()),
                            int(offline.ownRejected().size()), store.syncing());
    setText(state_.label);
    const bool spinning = state_.kind == SyncBadgeState::Kind::spinner;
    if (spinning && !spinner_) {
        spinner_ = new kit::Spinner(kit::palette::color(kit::palette::accent), 16, 2, this);
        spinner_->setGeometry(16, 16, 16, 16);
        spinner_->show();
    } else if (!spinning && spinner_) {
        discardWidget(spinner_);
        spinner_ = nullptr;
    }
    setVisible(state_.kind != SyncBadgeState::Kind::hidden);
    setEnabled(state_.kind == SyncBadgeState::Kind::chip);
    followWidth();
    updateGeometry();
    update();
}

QStringList SyncBadge::shownLines() const
{
    if (state_.kind != SyncBadgeState::Kind::chip) return {};
    const QFontMetrics fm(chipFont());
    const int room = std::max(0, width() - 12 - 18 - 8 - 12);
    QStringList lines{state_.label};
    const QString separator = QStringLiteral(" · ");
    const QStringList parts = state_.label.split(separator);
    if (fm.horizontalAdvance(state_.label) > room && parts.size() >= 2)
        lines = {parts.first(), parts.mid(1).join(separator)};
    for (QString& line : lines) line = fm.elidedText(line, Qt::ElideRight, room);
    return lines;
}

void SyncBadge::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    followWidth();
}

// Two lines need a taller chip; a cut text is whole in the tooltip.
void SyncBadge::followWidth()
{
    const QStringList lines = shownLines();
    setMinimumHeight(lines.size() > 1 ? 40 : 0);
    setToolTip(lines.join(QStringLiteral(" · ")) != state_.label ? state_.label : QString());
}

void SyncBadge::onTap()
{
    if (state_.kind != SyncBadgeState::Kind::chip) return;
    if (state_.opensRejected)
        showRejected(this);
    else
        ShellStore::instance().sync();
}

QSize SyncBadge::sizeHint() const
{
    switch (state_.kind) {
    case SyncBadgeState::Kind::hidden:
        return {0, 0};
    case SyncBadgeState::Kind::spinner:
        return {48, 48};
    case SyncBadgeState::Kind::chip:
        break;
    }
    return {int(std::ceil(QFontMetricsF(chipFont()).horizontalAdvance(state_.label))) + 2 + 18 + 8 + 24, 32};
}

QSize SyncBadge::minimumSizeHint() const
{
    const QSize full = sizeHint();
    if (state_.kind != SyncBadgeState::Kind::chip) return full;
    // Room for the longest part on a line of its own.
    const QFontMetricsF fm(chipFont());
    qreal widest = 0;
    for (const QString& part : state_.label.split(QStringLiteral(" · "))) widest = std::max(widest, fm.horizontalAdvance(part));
    return {std::min(full.width(), int(std::ceil(widest)) + 2 + 12 + 18 + 8 + 12), full.height()};
}

void SyncBadge::paintEvent(QPaintEvent*)
{
    if (state_.kind != SyncBadgeState::Kind::chip) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(kit::palette::color(kit::palette::line), 1));
    p.setBrush(underMouse() ? kit::palette::color(kit::palette::page) : QColor(Qt::white));
    p.drawRoundedRect(box, 8, 8);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF iconBox(rtl ? width() - 12 - 18 : 12, (height() - 18) / 2.0, 18, 18);
    kit::paintIcon(p, iconBox, state_.icon, 18, kit::palette::color(kOrange));
    const QRectF textBox = rtl ? QRectF(12, 0, width() - 12 - 18 - 8 - 12, height())
                               : QRectF(12 + 18 + 8, 0, width() - 12 - 18 - 8 - 12, height());
    p.setFont(chipFont());
    p.setPen(kit::palette::color(kit::palette::ink));
    const QStringList lines = shownLines();
    const qreal line = QFontMetricsF(chipFont()).lineSpacing();
    qreal top = (height() - line * lines.size()) / 2.0;
    for (const QString& text : lines) {
        kit::drawText(p, QRectF(textBox.left(), top, textBox.width(), line), Qt::AlignVCenter | kit::readingAlign(this, false), text);
        top += line;
    }
}

// ---- Rejected writes -------------------------------------------------------------

RejectedWritesDialog::RejectedWritesDialog(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("rejectedWrites"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(16);
    auto* title = new kit::PlainLabel(core::tr(QStringLiteral("rejected")), this);
    kit::applyTextStyle(title, kit::textStyle(kit::TextRole::titleLarge));
    column->addWidget(title);
    auto* listBox = new QWidget(this);
    listBox->setFixedWidth(420);
    list_ = new QVBoxLayout(listBox);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(4);
    column->addWidget(listBox);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(core::tr(QStringLiteral("cancel")), this);
    kit::setButtonKind(cancel, kit::ButtonKind::text);
    connect(cancel, &QPushButton::clicked, this, [this] { kit::Navigator::popFrom(this); });
    actions->addWidget(cancel);
    cancel_ = cancel;
    column->addLayout(actions);
    connect(&core::Offline::instance(), &core::Offline::changed, this, &RejectedWritesDialog::rebuild);
    rebuild();
}

void RejectedWritesDialog::rebuild()
{
    for (QWidget* row : rows_) discardWidget(row);
    rows_.clear();
    for (const QJsonObject& entry : core::Offline::instance().ownRejected()) {
        const QString id = entry.value(QLatin1String("id")).toVariant().toString();
        auto* row = new QWidget;
        row->setProperty("entryId", id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* what = new kit::PlainLabel(entry.value(QLatin1String("method")).toString() + QLatin1Char(' ') +
                                    entry.value(QLatin1String("path")).toString(),
                                row);
        what->setWordWrap(true);
        kit::applyTextStyle(what, kit::textStyle(kit::TextRole::bodyMedium));
        auto* why = new kit::PlainLabel(errorOf(entry.value(QLatin1String("_error"))), row);
        why->setWordWrap(true);
        kit::applyTextStyle(why, kit::textStyle(kit::TextRole::bodySmall));
        texts->addWidget(what);
        texts->addWidget(why);
        line->addLayout(texts, 1);
        QToolButton* retry = rowButton(0xE145, QStringLiteral("retry"), row);
        QToolButton* drop = rowButton(0xE1B2, QStringLiteral("drop"), row);
        connect(retry, &QToolButton::clicked, row, [id] { core::Offline::instance().retryRejected(id); });
        connect(drop, &QToolButton::clicked, row, [id] { core::Offline::instance().dismissRejected(id); });
        line->addWidget(retry, 0, Qt::AlignVCenter);
        line->addWidget(drop, 0, Qt::AlignVCenter);
        list_->addWidget(row);
        rows_ << row;
    }
}

QCoro::Task<> showRejected(QWidget* context)
{
    kit::ModalRoute::Options options;
    options.closeButton = false;
    options.width = 420 + 48;
    co_await kit::showAppDialog(context, new RejectedWritesDialog, options);
}

}  // namespace shell
