#include "shell/update_controls.h"

#include "core/app_update.h"
#include "core/translations.h"
#include "kit/style.h"
#include "kit/palette.h"
#include "kit/settings_kit.h"
#include "kit/text_labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace shell {

namespace {


constexpr char32_t kDownloadIcon = 0xE0B2;
constexpr char32_t kRowIcon = 0xE145;

QString readyText(const core::AppUpdate& s) { return core::tr(QStringLiteral("update_ready")) + QLatin1Char(' ') + s.readyVersion().value_or(QString()); }

// The blue pill of the header: icon (or spinner) and label in white.
class UpdatePill final : public QAbstractButton {
public:
    UpdatePill(QWidget* lead, const QString& label, bool tappable)
    {
        setText(label);
        setFixedHeight(44);
        setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 0, 16, 0);
        row->setSpacing(8);
        row->addWidget(lead, 0, Qt::AlignVCenter);
        auto* text = new kit::PlainLabel(label);
        text->setFont(kit::textFont(15, 600));
        kit::pinTextColor(text, kit::palette::color(kit::palette::white));
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        lead->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(text, 0, Qt::AlignVCenter);
    }
    QSize sizeHint() const override { return {layout()->sizeHint().width(), 44}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = kit::palette::color(kit::palette::accent);
        if (isDown()) fill = fill.darker(115);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kit::metrics::controlRadius, kit::metrics::controlRadius);
        p.fillPath(shape, fill);
    }
};

}  // namespace

// ---- UpdateProgressRing ----------------------------------------------------

UpdateProgressRing::UpdateProgressRing(QWidget* parent)
    : QWidget(parent), spinner_(new kit::Spinner(kit::palette::color(kit::palette::accent), 24, 2.5, this))
{
    setFixedSize(24, 24);
    setAttribute(Qt::WA_TranslucentBackground);
}

void UpdateProgressRing::setShare(std::optional<double> share)
{
    share_ = share;
    spinner_->setVisible(isSpinning());
    update();
}

void UpdateProgressRing::paintEvent(QPaintEvent*)
{
    if (isSpinning()) return;  // the spinner turns instead
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = 2.5;
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    p.setPen(QPen(kit::palette::color(kit::palette::line), stroke));
    p.drawEllipse(box);
    p.setPen(QPen(kit::palette::color(kit::palette::accent), stroke, Qt::SolidLine, Qt::RoundCap));
    const double share = qBound(0.0, *share_, 1.0);
    p.drawArc(box, 90 * 16, -int(std::round(share * 360 * 16)));
}

// ---- UpdateButton ----------------------------------------------------------

UpdateButton::UpdateButton(core::AppUpdate* service, QWidget* parent)
    : QWidget(parent), service_(service ? service : &core::AppUpdate::instance()), layout_(new QHBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    connect(service_, &core::AppUpdate::changed, this, &UpdateButton::rebuild);
    rebuild();
}

QString UpdateButton::pillText() const { return pill_ ? pill_->text() : QString(); }

void UpdateButton::rebuild()
{
    // The old control may be the sender of the change that led here.
    for (QWidget* old : {static_cast<QWidget*>(pill_), static_cast<QWidget*>(ring_)}) {
        if (!old) continue;
        old->hide();
        layout_->removeWidget(old);
        old->deleteLater();
    }
    pill_ = nullptr;
    ring_ = nullptr;
    if (!service_) {
        shows_ = Shows::Nothing;
        hide();
        return;
    }
    const core::AppUpdate& s = *service_;
    if (s.installing()) {
        shows_ = Shows::Installing;
        pill_ = new UpdatePill(new kit::Spinner(Qt::white, 16, 2), core::tr(QStringLiteral("update_installing")), false);
    } else if (s.isReady()) {
        shows_ = Shows::Ready;
        pill_ = new UpdatePill(kit::iconLabel(kDownloadIcon, 18, Qt::white), readyText(s), true);
        pill_->setToolTip(core::tr(QStringLiteral("update_ready_hint")));
        QPointer<core::AppUpdate> service = service_;
        connect(pill_, &QAbstractButton::clicked, this, [service] {
            if (service) service->installNow();
        });
    } else if (s.progress()) {
        shows_ = Shows::Downloading;
        ring_ = new UpdateProgressRing;
        ring_->setShare(s.progress());
        ring_->setToolTip(core::tr(QStringLiteral("update_downloading")));
    } else {
        shows_ = Shows::Nothing;
    }
    if (pill_) layout_->addWidget(pill_);
    if (ring_) layout_->addWidget(ring_, 0, Qt::AlignCenter);
    setVisible(shows_ != Shows::Nothing);
}

// ---- UpdateStatusRow -------------------------------------------------------

QString updateStatusSubtitle(const core::AppUpdate& s)
{
    if (s.isReady()) return readyText(s);
    if (s.progress()) {
        const double percent = std::round(*s.progress() * 100);  // halves away from zero
        return core::tr(QStringLiteral("update_downloading")) + QLatin1Char(' ') + QString::number(qint64(percent)) +
               QLatin1Char('%');
    }
    if (s.failed()) return core::tr(QStringLiteral("update_failed"));
    if (s.latestVersion()) return core::tr(QStringLiteral("update_latest")) + core::colon() + *s.latestVersion();
    return {};
}

UpdateStatusRow::UpdateStatusRow(core::AppUpdate* service, QWidget* parent)
    : QAbstractButton(parent), service_(service ? service : &core::AppUpdate::instance())
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(16);
    auto* icon = kit::iconLabel(kRowIcon, 22, kit::palette::color(kit::palette::ink));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new kit::PlainLabel;
    title_->setFont(kit::textFont(16, 500));
    kit::pinTextColor(title_, kit::palette::color(kit::palette::ink));
    subtitle_ = new kit::PlainLabel;
    subtitle_->setFont(kit::textFont(14));
    kit::pinTextColor(subtitle_, kit::palette::color(kit::palette::muted));
    for (QLabel* l : {title_, subtitle_}) {
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->setWordWrap(true);
        texts->addWidget(l);
    }
    row->addLayout(texts, 1);
    spinner_ = new kit::Spinner(kit::palette::color(kit::palette::accent), 20, 2);
    spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(spinner_, 0, Qt::AlignVCenter);

    connect(service_, &core::AppUpdate::changed, this, &UpdateStatusRow::refresh);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!service_) return;
        if (service_->isReady())
            service_->installNow();
        else
            service_->check();
    });
    refresh();
}

QString UpdateStatusRow::title() const { return title_->text(); }
QString UpdateStatusRow::subtitle() const { return subtitle_->isHidden() ? QString() : subtitle_->text(); }
bool UpdateStatusRow::spinnerShown() const { return !spinner_->isHidden(); }

QSize UpdateStatusRow::sizeHint() const { return {360, layout()->sizeHint().height()}; }

void UpdateStatusRow::refresh()
{
    if (!service_) return;
    const core::AppUpdate& s = *service_;
    title_->setText(core::tr(s.isReady() ? QStringLiteral("update_ready") : QStringLiteral("update_check")));
    const QString sub = updateStatusSubtitle(s);
    subtitle_->setText(sub);
    subtitle_->setVisible(!sub.isEmpty());
    spinner_->setVisible(s.checking());
}

void UpdateStatusRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), isDown() ? kit::palette::color(kit::palette::page) : QColor(Qt::white));
}

}  // namespace shell
