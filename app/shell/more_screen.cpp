/*
 * Builds the settings page from list rows and keeps it in step with the store and the session. The
 * constructor creates the rows once, then both changed signals lead to refresh(), which reads
 * everything again and writes it into the existing rows. A tap on the location row runs
 * pickLocation(), which waits for LocationDialog to close with an id and hands that to the
 * session. Rows start inert and react to the mouse only after setTappable(true).
 */
#include "shell/more_screen.h"

#include "core/formatting.h"
#include "core/session.h"
#include "core/translations.h"
#include "platform/platform_services.h"
#include "shell/feature_registry.h"
#include "shell/header_controls.h"
#include "shell/home_shell_parts.h"
#include "shell/home_shell_store.h"
#include "kit/style.h"
#include "kit/language_picker.h"
#include "kit/navigator.h"
#include "kit/settings_kit.h"
#include "shell/sign_out_flow.h"
#include "kit/theme.h"
#include "kit/text_labels.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace shell {

namespace {

constexpr QRgb kOnline = 0xFF12B76A;
constexpr QRgb kOffline = 0xFFEF6C00;


// Only an explicit false makes a location inactive; a missing "isActive" compares unequal to false
// and so counts as active.
bool isActive(const QJsonObject& location) { return location.value(QLatin1String("isActive")) != QJsonValue(false); }

}  // namespace

// ---- ShellListRow --------------------------------------------------------------

ShellListRow::ShellListRow(char32_t icon, const QString& title, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent), icon_(icon)
{
    // Hover tracking makes Qt repaint the row when the pointer enters or leaves, which the fill in
    // paintEvent() depends on.
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    iconLabel_ = kit::iconLabel(icon, 24, kit::palette::color(kit::palette::muted), this);
    iconLabel_->setFixedWidth(24);
    iconLabel_->setVisible(icon != 0);  // a row without an icon starts with its title
    row->addWidget(iconLabel_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new kit::PlainLabel(title, this);
    title_->setWordWrap(true);
    kit::applyTextStyle(title_, kit::textStyle(kit::TextRole::bodyLarge));
    texts->addWidget(title_);
    subtitle_ = new kit::PlainLabel(subtitle, this);
    subtitle_->setWordWrap(true);
    kit::applyTextStyle(subtitle_, kit::textStyle(kit::TextRole::bodySmall));
    subtitle_->setVisible(!subtitle.isEmpty());
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    trailingBox_ = new QWidget(this);
    auto* trailing = new QHBoxLayout(trailingBox_);
    trailing->setContentsMargins(0, 0, 0, 0);
    row->addWidget(trailingBox_);
    // The box stays hidden until it holds a control or a chevron; shown empty, it would still cost
    // the row's 16 px spacing.
    trailingBox_->hide();
    // The button's own text follows the visible title here and in setTitle(). It isn't painted, as
    // paintEvent() draws only the hover fill and the labels show the words.
    setText(title);
}

void ShellListRow::setIconGlyph(char32_t icon)
{
    icon_ = icon;
    iconLabel_->setText(kit::iconText(icon));
}

void ShellListRow::setTitle(const QString& title)
{
    title_->setText(title);
    setText(title);
}

void ShellListRow::setIconColor(const QColor& color)
{
    kit::pinTextColor(iconLabel_, color);
}

void ShellListRow::setTitleColor(const QColor& color)
{
    // The style is built afresh from bodyLarge, so the weight is carried over by hand: a title
    // made bold by setTitleBold() stays at 700, anything lighter becomes 400.
    kit::applyTextStyle(title_, kit::textStyle(kit::TextRole::bodyLarge).withColor(color).withWeight(title_->font().weight() >= QFont::Bold ? 700 : 400));
}

void ShellListRow::setTitleBold(bool bold)
{
    QFont f = title_->font();
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    title_->setFont(f);
}

void ShellListRow::setSubtitle(const QString& subtitle)
{
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}

QString ShellListRow::title() const { return title_->text(); }
QString ShellListRow::subtitle() const { return subtitle_->text(); }

// Pass a new widget each time: the current one is discarded first, so handing it back would delete
// it. With nullptr the row ends up with neither control nor chevron, and the box is hidden.
void ShellListRow::setTrailing(QWidget* trailing)
{
    discardWidget(trailing_);
    if (chevron_) {
        discardWidget(chevron_);
        chevron_ = nullptr;
    }
    trailing_ = trailing;
    if (trailing) trailingBox_->layout()->addWidget(trailing);
    trailingBox_->setVisible(trailing != nullptr);
}

void ShellListRow::setChevron(bool on)
{
    // refresh() calls this on every change, so an unchanged state returns early instead of
    // rebuilding the label.
    if (on == (chevron_ != nullptr)) return;
    if (!on) {
        discardWidget(chevron_);
        chevron_ = nullptr;
        // A trailing control set earlier keeps the box visible after the chevron goes.
        trailingBox_->setVisible(trailing_ != nullptr);
        return;
    }
    // The layout mirrors positions but not glyphs, so the arrow that points along the reading
    // direction is picked here, when the chevron is made.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    chevron_ = kit::iconLabel(rtl ? kit::icons::chevronLeft : kit::icons::chevronRight, 20, kit::palette::color(kit::palette::muted), trailingBox_);
    trailingBox_->layout()->addWidget(chevron_);
    trailingBox_->show();
}

void ShellListRow::setTappable(bool on)
{
    tappable_ = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QSize ShellListRow::sizeHint() const
{
    const QSize hint = layout()->sizeHint();
    // The layout's height counts once wrapped text outgrows the floor: a hint of 50 with a visible
    // subtitle gives 64, a hint of 90 stays 90.
    return {hint.width(), std::max(hint.height(), subtitle_->isVisible() ? 64 : 56)};
}

void ShellListRow::paintEvent(QPaintEvent*)
{
    if (!tappable_ || !underMouse()) return;
    QPainter p(this);
    p.fillRect(rect(), kit::palette::color(kit::palette::page));
}

// On an inert row the press never reaches QAbstractButton, so the mouse can't cause clicked().
// Ignoring the event lets it travel on to the parent widget. The release is treated the same way.
void ShellListRow::mousePressEvent(QMouseEvent* event)
{
    if (tappable_)
        QAbstractButton::mousePressEvent(event);
    else
        event->ignore();
}

void ShellListRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (tappable_)
        QAbstractButton::mouseReleaseEvent(event);
    else
        event->ignore();
}

// ---- LocationDialog ------------------------------------------------------------

LocationDialog::LocationDialog(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(4);
    auto* title = new kit::PlainLabel(core::tr("location"), this);
    kit::applyTextStyle(title, kit::textStyle(kit::TextRole::titleLarge));
    column->addWidget(title);
    column->addSpacing(8);
    // The list is read once, when the dialog is built; later store changes don't alter its rows.
    for (const QJsonObject& location : ShellStore::instance().locations()) {
        if (!isActive(location)) continue;
        const kit::TextStyle style = kit::textStyle(kit::TextRole::bodyLarge);
        auto* row = new TextRowButton(location.value(QLatin1String("name")).toString(),
                                      {style.font(), style.color, kit::palette::color(kit::palette::page), 48, {}, {}}, this);
        // Going through QVariant accepts ids stored as JSON numbers as well as strings: 12 becomes
        // "12". refresh() converts ids the same way before comparing them.
        const QString id = location.value(QLatin1String("id")).toVariant().toString();
        // The id is captured by value because the loop's variable is gone by the time of the tap.
        // It is the result that pickLocation() receives.
        connect(row, &QAbstractButton::clicked, this, [this, id] { kit::Navigator::popFrom(this, id); });
        column->addWidget(row);
        rows_ << row;
    }
}

// ---- MoreScreen ----------------------------------------------------------------

MoreScreen::MoreScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("moreScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    bar_ = new ShellAppBar(core::tr("settings_group"), this);
    bar_->setAutoBack(true);
    page->addWidget(bar_);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget;
    list->setAutoFillBackground(true);
    // The scrolled content fills its own background, so it needs the white palette as well as the
    // page.
    list->setPalette(pal);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 8, 0, 24);
    rows->setSpacing(0);

    shop_ = new ShellListRow(0xE3E4, QString(), QString(), list);
    rows->addWidget(shop_);
    rows->addSpacing(12);

    location_ = new ShellListRow(0xE111, core::tr("location"), QString(), list);
    // QCoro coroutines start at once, so the choice runs although the returned task is dropped.
    // The row lets taps through only after refresh() has made it tappable.
    connect(location_, &QAbstractButton::clicked, this, [this] { pickLocation(); });
    rows->addWidget(location_);

    sync_ = new ShellListRow(0xE66E, core::tr("synced_at"), QString(), list);
    rows->addWidget(sync_);

    auto* language = new ShellListRow(0xE0E8, core::tr("language"), QString(), list);
    language_ = new kit::LanguagePicker;
    // The picker takes its own input; the row around it stays inert.
    language->setTrailing(language_);
    rows->addWidget(language);

    printer_ = new ShellListRow(0xE141, core::tr("printer"), QString(), list);
    printer_->setChevron(true);
    printer_->setTappable(true);
    connect(printer_, &QAbstractButton::clicked, this, [this] {
        kit::AppRoute::push(this, features::printerSettingsScreen(false), kit::AppRoute::detailWidth);
    });
    rows->addWidget(printer_);
    rows->addSpacing(12);

    signOut_ = new ShellListRow(0xE10E, core::tr("sign_out"), QString(), list);
    signOut_->setIconColor(kit::palette::color(kit::palette::errorRed));
    signOut_->setTitleColor(kit::palette::color(kit::palette::errorRed));
    signOut_->setTappable(true);
    connect(signOut_, &QAbstractButton::clicked, this, [this] { signOutFlowDetached(this); });
    rows->addWidget(signOut_);

    // The update row is optional: a null result adds nothing, and the version label follows
    // sign-out directly.
    if (QWidget* update = features::updateStatusRow()) rows->addWidget(update);

    version_ = new kit::PlainLabel(core::tr("version") + QLatin1Char(' ') + platform::Platform::version().version(), list);
    version_->setObjectName(QStringLiteral("versionLabel"));
    version_->setAlignment(Qt::AlignCenter);
    version_->setContentsMargins(16, 16, 16, 8);
    kit::applyTextStyle(version_, kit::textStyle(kit::TextRole::bodySmall));
    rows->addWidget(version_);
    rows->addStretch(1);

    scroll->setWidget(list);
    page->addWidget(scroll, 1);

    // Connected only after all rows exist, since refresh() uses them without null checks. Both
    // connections end with the screen.
    connect(&ShellStore::instance(), &ShellStore::changed, this, &MoreScreen::refresh);
    connect(&core::Session::instance(), &core::Session::changed, this, &MoreScreen::refresh);
    refresh();
}

// The trailing widget is either the button or the spinner; the cast turns the spinner into
// nullptr.
QAbstractButton* MoreScreen::syncButton() const { return qobject_cast<QAbstractButton*>(sync_->trailing()); }

void MoreScreen::refresh()
{
    const core::Session& session = core::Session::instance();
    const ShellStore& store = ShellStore::instance();

    // With no organisation or user, value_or() supplies an empty object and the name comes out as
    // an empty string.
    shop_->setTitle(session.org().value_or(QJsonObject()).value(QLatin1String("name")).toString());
    shop_->setSubtitle(session.user().value_or(QJsonObject()).value(QLatin1String("name")).toString() +
                       QStringLiteral(" · ") + core::Session::instance().roleLabel());

    const QList<QJsonObject> locations = store.locations();
    // The dots remain when no location in the list has the session's id, for instance while the
    // list is still empty.
    QString locationName = QStringLiteral("...");
    for (const QJsonObject& l : locations) {
        if (l.value(QLatin1String("id")).toVariant().toString() == session.locationId()) {
            locationName = l.value(QLatin1String("name")).toString();
            break;
        }
    }
    location_->setSubtitle(locationName);
    // With fewer than two locations there is nothing to choose, so the arrow and the tap go
    // together. pickLocation() repeats the limit for callers that don't come through the row.
    location_->setChevron(locations.size() >= 2);
    location_->setTappable(locations.size() >= 2);

    const bool online = store.online();
    sync_->setIconGlyph(online ? 0xE66E : 0xE08D);
    sync_->setIconColor(kit::palette::color(online ? kOnline : kOffline));
    const QDateTime at = store.syncedAt();
    QString detail = at.isValid() ? core::formatDateTime(at) : core::tr("never");
    // Nothing is appended for an empty outbox. With three entries and no sync so far, the line
    // reads as the "never" text, a dot, the "pending_count" text, a colon and 3.
    if (const int pending = store.outboxCount(); pending > 0)
        detail += QStringLiteral(" · ") + core::tr("pending_count") + core::colon() + QString::number(pending);
    sync_->setSubtitle(detail);
    const bool syncing = store.syncing();
    // The control is replaced only when the syncing state flips; other changes would otherwise
    // restart the spinner or swap the button under the pointer. syncShownOnce_ forces the first
    // pass: an idle store matches the initial false of syncingShown_, and without the flag no
    // button would be made.
    if (!syncShownOnce_ || syncing != syncingShown_) {
        syncShownOnce_ = true;
        syncingShown_ = syncing;
        if (syncing) {
            auto* spinner = new kit::Spinner(kit::palette::color(kit::palette::accent), 20, 2);
            spinner->setFixedSize(20, 20);
            sync_->setTrailing(spinner);
        } else {
            auto* button = new QPushButton(core::tr("sync_now"));
            kit::setButtonKind(button, kit::ButtonKind::text);
            button->setCursor(Qt::PointingHandCursor);
            // The store is looked up at the click, so the sync goes to whichever one is installed
            // then.
            connect(button, &QPushButton::clicked, this, [] { ShellStore::instance().sync(); });
            sync_->setTrailing(button);
        }
    }
    language_->refresh();
}

QCoro::Task<> MoreScreen::pickLocation()
{
    if (ShellStore::instance().locations().size() < 2) co_return;
    QPointer<MoreScreen> self(this);
    kit::ModalRoute::Options options;
    options.closeButton = false;
    // The coroutine is suspended while the dialog is open. What follows uses the session and the
    // store, not the screen's members.
    const QVariant chosen = co_await kit::showAppDialog(this, new LocationDialog, options);
    // An invalid value means the dialog closed without a choice, so location and shift stay as
    // they are.
    if (!chosen.isValid()) co_return;
    co_await core::Session::instance().setLocation(chosen.toString());
    // Awaited after setLocation(), so the shift is reloaded only once the location change has
    // finished.
    co_await ShellStore::instance().reloadShift();
}

}  // namespace shell
