#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QToolButton>

#include <functional>

#include <QCoro/QCoroTask>

namespace shell {

// The badge text for a count: none at 0, the number up to 99, "99+" above.
QString badgeText(int count);

// The bell of the header and the narrow app bar: the unread notifications and
// today's customer events as a badge; a press opens the notifications screen.
// While it exists the notifications feed polls, and notifications that
// arrive meanwhile sound the system alert and show a toast.
class NotificationBell : public QToolButton {
    Q_OBJECT
public:
    explicit NotificationBell(QWidget* parent = nullptr);
    ~NotificationBell() override;

    QString badge() const { return badgeText(count_); }

    // Opens the notifications screen as the bell does, then reloads the feed.
    QCoro::Task<> open();

    // How a page opens under the home shell's header: the shell installs its
    // own (a header title and the embedded page in its inner navigator from a
    // width of 700). Without one, the standalone page is pushed as a 640-wide
    // route on the context's navigator. Completes when the page closes.
    using PageOpener = std::function<QCoro::Task<>(QWidget* context, std::function<QWidget*()> standalone,
                                                   QString titleKey, std::function<QWidget*()> embedded)>;
    static void setPageOpener(PageOpener opener);
    // The system alert sound (QApplication::beep by default; tests count).
    static void setAlertSound(std::function<void()> sound);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fresh(const QList<QJsonObject>& rows);
    void refresh();

    int count_ = 0;
};

}  // namespace shell
