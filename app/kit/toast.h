#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

namespace core {
class ApiException;
}

namespace kit {

// The floating message bar at the bottom of a window: ink (or error red)
// with white body text, radius 8. One per window; toast() places it.
class ToastBar : public QWidget {
    Q_OBJECT
public:
    explicit ToastBar(QWidget* window);
    QString text() const { return text_; }
    bool isError() const { return error_; }
    void setMessage(const QString& text, bool error);
    // One action button at the end of the message (the undo of a removal);
    // pressing it runs the action once and closes the message.
    void setAction(const QString& label, std::function<void()> action);
    QString actionLabel() const { return actionLabel_; }
    // Runs the action as a press on its button does (tests, the keyboard).
    void triggerAction();
    void place();
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect actionRect() const;
    QString text_;
    bool error_ = false;
    QString actionLabel_;
    std::function<void()> action_;
};

// Shows the message as a floating bar at the bottom of the view's window for
// 3 s, red for errors. A toast still shown is dismissed first (a short fade)
// and the new one follows it. With no view, the active window is used.
void toast(QWidget* view, const QString& message, bool error = false);

// A toast with one action button at its end (the till's undo), shown for
// `ms` unless its action was pressed.
void actionToast(QWidget* view, const QString& message, const QString& actionLabel, std::function<void()> action,
                 int ms = 4000);

// The toast shown in the window now (none when nothing is shown).
ToastBar* currentToast(QWidget* window);

// How long a toast stays, and how long its exit fade lasts.
inline constexpr int kToastMs = 3000;
inline constexpr int kToastExitMs = 150;

// For tests: replaces the timer that ends toasts and their fades. The
// scheduler is called with the context object (the callback must not run
// once it is gone), the delay and the callback. With none, QTimer is used.
using ToastScheduler = std::function<void(QObject* context, int ms, std::function<void()> callback)>;
void setToastScheduler(ToastScheduler scheduler);

// The text shown for a failed server call: the server's message, or the
// "need_online" text when no answer came (status 0).
QString errorText(const core::ApiException& e);

// The day of a server date as DD.MM.YYYY in local time; the empty text when
// the value does not read as an ISO-8601 date or date-time.
QString dayText(const QVariant& value);

// Makes the platform services' brief notices (translation keys) show as
// toasts in the active window.
void installNoticeToasts();

}  // namespace kit
