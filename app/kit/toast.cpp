/*
 * Keeps at most one message bar in a window and turns server errors and dates into display text. A
 * call finds its window and passes the message to the ToastState held among that window's
 * children, which builds a ToastBar, times its stay and fades it out before the next one appears.
 * The state remembers the bar shown, the bar leaving and a single waiting message, so a burst of
 * calls ends with the newest. The stay and the end of the fade are both timed through schedule(),
 * where a replacement scheduler can step in.
 */
#include "kit/toast.h"

#include "core/api_exception.h"
#include "core/translations.h"
#include "platform/platform_services.h"
#include "kit/theme.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>

namespace kit {

namespace {

constexpr int kPadH = 16;
constexpr int kPadV = 14;
constexpr int kMargin = 16;

// A function-local static exists from its first use, whatever the order of static initialisation.
// An empty function means that QTimer does the timing.
ToastScheduler& scheduler()
{
    static ToastScheduler s;
    return s;
}

// The callback is tied to the context: QTimer drops it once that object is destroyed, and a
// replacement scheduler has to do the same.
void schedule(QObject* context, int ms, std::function<void()> callback)
{
    if (scheduler()) scheduler()(context, ms, std::move(callback));
    else QTimer::singleShot(ms, context, std::move(callback));
}

// Per window: the bar shown now, the one leaving, and the message waiting
// for the leaving one to go.
class ToastState : public QObject {
public:
    explicit ToastState(QWidget* window) : QObject(window), window_(window)
    {
        setObjectName(QStringLiteral("toastState"));
    }

    // ToastState has no Q_OBJECT, so qobject_cast cannot find it and dynamic_cast looks through
    // the direct children instead. A new state becomes a child of the window and is deleted with
    // it.
    static ToastState* of(QWidget* window, bool create)
    {
        for (QObject* child : window->children())
            if (auto* s = dynamic_cast<ToastState*>(child)) return s;
        return create ? new ToastState(window) : nullptr;
    }

    void show(const QString& message, bool error, const QString& actionLabel = {}, std::function<void()> action = {},
              int ms = kToastMs)
    {
        pendingText_ = message;
        pendingError_ = error;
        pendingActionLabel_ = actionLabel;
        pendingAction_ = std::move(action);
        pendingMs_ = ms;
        hasPending_ = true;
        // There is one waiting slot, not a queue. With A on screen, B starts A's fade; if C
        // arrives during that fade it overwrites B, and B is never shown.
        if (leaving_) return;  // the newest waits for the leaving one
        if (current_) {
            leave(current_);
            return;
        }
        showPending();
    }

    ToastBar* current() const { return current_; }

private:
    void showPending()
    {
        if (!hasPending_ || !window_) return;
        hasPending_ = false;
        auto* bar = new ToastBar(window_);
        bar->setMessage(pendingText_, pendingError_);
        if (pendingAction_) bar->setAction(pendingActionLabel_, std::move(pendingAction_));
        // A moved-from std::function has an unspecified value, so it is emptied explicitly;
        // otherwise the next plain message might appear to have an action.
        pendingAction_ = {};
        bar->place();
        bar->show();
        bar->raise();
        current_ = bar;
        QPointer<ToastBar> guard(bar);
        // The bar is the context, so its timer ends with it. The comparison with current_ keeps a
        // late timer from dismissing a bar that has already been replaced.
        schedule(bar, pendingMs_, [this, guard] {
            if (guard && guard == current_) leave(guard);
        });
    }

public:
    void leave(ToastBar* bar)
    {
        if (!bar || bar == leaving_) return;
        // Cleared before the fade starts, so current() gives null while the old bar is still
        // fading.
        if (current_ == bar) current_ = nullptr;
        leaving_ = bar;
        auto* effect = new QGraphicsOpacityEffect(bar);
        bar->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", bar);
        fade->setDuration(kToastExitMs);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
        QPointer<ToastBar> guard(bar);
        // The context is the state and not the bar: if the bar is destroyed early, this must still
        // run to free leaving_ and show the waiting message.
        schedule(this, kToastExitMs, [this, guard] {
            if (guard) {
                guard->hide();
                guard->deleteLater();
            }
            // deleteLater() leaves the bar alive for now, so the QPointer would not clear by
            // itself yet, and show() would go on parking messages.
            leaving_ = nullptr;
            showPending();
        });
    }

private:
    QPointer<QWidget> window_;
    QPointer<ToastBar> current_;
    QPointer<ToastBar> leaving_;
    QString pendingText_;
    bool pendingError_ = false;
    QString pendingActionLabel_;
    std::function<void()> pendingAction_;
    int pendingMs_ = kToastMs;
    bool hasPending_ = false;
};

QWidget* activeWindow()
{
    if (QWidget* w = QApplication::activeWindow()) return w;
    // Without an active window, as when another application has the focus, the first visible
    // top-level widget that is no popup or tooltip is taken.
    const QList<QWidget*> tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops)
        if (w->isVisible() && !(w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)) return w;
    return nullptr;
}

}  // namespace

// ---- ToastBar ---------------------------------------------------------------

ToastBar::ToastBar(QWidget* window) : QWidget(window)
{
    setObjectName(QStringLiteral("toast"));
    // Clicks pass through to what lies beneath the bar until setAction() gives it something to
    // press.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(textStyle(TextRole::bodyMedium).font());
    window->installEventFilter(this);
}

void ToastBar::setMessage(const QString& text, bool error)
{
    text_ = text;
    error_ = error;
    setAccessibleName(text);
    update();
}

void ToastBar::setAction(const QString& label, std::function<void()> action)
{
    actionLabel_ = label;
    action_ = std::move(action);
    setAttribute(Qt::WA_TransparentForMouseEvents, !action_);
    update();
}

void ToastBar::triggerAction()
{
    if (!action_) return;
    // Moving the action out first makes it run at most once, even if it leads back here or the
    // button is pressed again during the fade.
    const std::function<void()> action = std::move(action_);
    action_ = {};
    // Leaving comes before the action, so a message posted by the action waits for this fade. The
    // action runs last because it may destroy the window and this bar with it.
    if (ToastState* s = ToastState::of(window(), false)) s->leave(this);
    action();
}

QRect ToastBar::actionRect() const
{
    if (actionLabel_.isEmpty()) return {};
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    // The strip is as high as the bar and has 16 on both sides of the label: a label 40 wide gives
    // 72. It is measured in the same semi-bold weight that paintEvent() uses.
    const int w = QFontMetrics(f).horizontalAdvance(actionLabel_) + 2 * kPadH;
    const QRect r(width() - w, 0, w, height());
    return QStyle::visualRect(layoutDirection(), rect(), r);
}

void ToastBar::mousePressEvent(QMouseEvent* event)
{
    if (action_ && actionRect().contains(event->position().toPoint())) {
        triggerAction();
        return;
    }
    QWidget::mousePressEvent(event);
}

int ToastBar::heightForWidth(int width) const
{
    // The action's width depends on its label alone, so it can be used before the bar has its
    // geometry. At width 400 with a 72 wide action the text wraps at 400 - 32 - 72 = 296; the
    // painted box is 312 wide, so the estimate leans towards too tall.
    const int actionW = actionLabel_.isEmpty() ? 0 : actionRect().width();
    const QRect r = fontMetrics().boundingRect(QRect(0, 0, qMax(1, width - 2 * kPadH - actionW), 10000),
                                               Qt::TextWordWrap | Qt::AlignLeft, text_);
    return r.height() + 2 * kPadV;
}

QSize ToastBar::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(text_) + 2 * kPadH, fontMetrics().height() + 2 * kPadV);
}

void ToastBar::place()
{
    QWidget* window = parentWidget();
    if (!window) return;
    // In a window 800 wide the bar is 768 wide and starts at 16. A window narrower than 32 gives
    // width 0, not a negative one.
    const int w = qMax(0, window->width() - 2 * kMargin);
    const int h = heightForWidth(w);
    setGeometry(kMargin, window->height() - kMargin - h, w, h);
}

void ToastBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::color(error_ ? palette::errorRed : palette::ink));
    p.drawRoundedRect(QRectF(rect()), metrics::controlRadius, metrics::controlRadius);
    p.setPen(palette::color(palette::white));
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter);
    QRect textBox = rect().adjusted(kPadH, kPadV, -kPadH, -kPadV);
    if (!actionLabel_.isEmpty()) {
        const QRect action = actionRect();
        if (layoutDirection() == Qt::RightToLeft) textBox.setLeft(action.right() + 1);
        else textBox.setRight(action.left() - 1);
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        p.save();
        p.setFont(f);
        p.setPen(QColor(0xFF93B4FD));
        p.drawText(action, Qt::AlignCenter, actionLabel_);
        p.restore();
    }
    p.drawText(textBox, int(align) | Qt::TextWordWrap, text_);
}

bool ToastBar::eventFilter(QObject* watched, QEvent* event)
{
    // Follows the window's size; the event is passed on, so the window still handles its own
    // resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

// ---- toast ------------------------------------------------------------------

void toast(QWidget* view, const QString& message, bool error)
{
    QWidget* window = view ? view->window() : activeWindow();
    // With no window to show it in, the message is dropped.
    if (!window) return;
    ToastState::of(window, true)->show(message, error);
}

void actionToast(QWidget* view, const QString& message, const QString& actionLabel, std::function<void()> action, int ms)
{
    QWidget* window = view ? view->window() : activeWindow();
    if (!window) return;
    ToastState::of(window, true)->show(message, false, actionLabel, std::move(action), ms);
}

ToastBar* currentToast(QWidget* window)
{
    if (!window) return nullptr;
    // Asking does not create a state, and any widget inside the window will do as the argument.
    ToastState* s = ToastState::of(window->window(), false);
    return s ? s->current() : nullptr;
}

void setToastScheduler(ToastScheduler s) { scheduler() = std::move(s); }

// ---- error and day texts -----------------------------------------------------

QString errorText(const core::ApiException& e)
{
    return e.status() != 0 ? e.message() : core::tr(QStringLiteral("need_online"));
}

QString dayText(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) return {};
    QString text = value.toString().trimmed();
    if (text.isEmpty()) return {};
    // ISO-8601 as servers write it: a space may stand for the "T", and the
    // fraction of a second may have up to six digits.
    static const QRegularExpression shape(
        QStringLiteral(R"(^(\d{4}-\d{2}-\d{2})(?:[T ](\d{2}:\d{2}(?::\d{2})?)(?:[.,](\d+))?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    // Groups: 1 the date, 2 the clock, 3 the fraction, 4 the zone. The shape checks digits alone,
    // so 30 February gets this far and is turned away by the date check below.
    const QRegularExpressionMatch m = shape.match(text);
    if (!m.hasMatch()) return {};
    const QDate date = QDate::fromString(m.captured(1), Qt::ISODate);
    if (!date.isValid()) return {};
    QDateTime local;
    if (m.captured(2).isEmpty()) {
        // A zone without a clock is refused, as there is no moment to convert.
        if (!m.captured(4).isEmpty()) return {};
        local = QDateTime(date, QTime(0, 0));
    } else {
        QString clock = m.captured(2);
        if (clock.size() == 5) clock += QStringLiteral(":00");
        QTime time = QTime::fromString(clock, QStringLiteral("HH:mm:ss"));
        if (!time.isValid()) return {};
        const QString fraction = m.captured(3);
        // Cut or filled to milliseconds: "123456" gives 123 and "5" gives 500. Being below 1000,
        // it cannot carry into the next second.
        if (!fraction.isEmpty()) time = time.addMSecs(fraction.left(3).leftJustified(3, QLatin1Char('0')).toInt());
        const QString zone = m.captured(4);
        if (zone.isEmpty()) {
            local = QDateTime(date, time);
        } else {
            int offset = 0;
            if (zone.compare(QStringLiteral("Z"), Qt::CaseInsensitive) != 0) {
                // "+05:30" becomes "+0530", so 5 * 3600 + 30 * 60 = 19800 seconds. With "-03" the
                // minutes are empty and count as 0, giving -10800.
                const QString digits = QString(zone).remove(QLatin1Char(':'));
                offset = digits.mid(1, 2).toInt() * 3600 + digits.mid(3, 2).toInt() * 60;
                if (digits.startsWith(QLatin1Char('-'))) offset = -offset;
            }
            // The conversion can change the day: 23:30Z is already the next day two hours east of
            // UTC. A clock without a zone is taken as local and keeps its day.
            local = QDateTime(date, time, Qt::OffsetFromUTC, offset).toLocalTime();
        }
    }
    if (!local.isValid()) return {};
    return local.toString(QStringLiteral("dd.MM.yyyy"));
}

void installNoticeToasts()
{
    // The key is translated when the notice arrives, not when the handler is installed.
    platform::Platform::setNoticeHandler([](const QString& key) { toast(nullptr, core::tr(key)); });
}

}  // namespace kit
