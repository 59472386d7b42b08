#pragma once

#include "core/notifications.h"

#include <QJsonObject>
#include <QWidget>

#include <functional>

#include <QCoro/QCoroTask>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace shell {

// The pages that notifications lead to, supplied by the feature modules that
// own them. A page without a builder is not opened.
struct NotificationPages {
    std::function<QWidget*(const QString& orderId)> order;        // the order's detail screen
    std::function<QWidget*()> analytics;                          // the analytics screen
    std::function<QWidget*()> aiTab;                              // the shop's AI features tab
    std::function<QWidget*(const QString& customerId)> customer;  // the customer's card
};
void setNotificationPages(NotificationPages pages);
const NotificationPages& notificationPages();

// The page a notification target opens; none when its module gave no builder.
QWidget* buildTargetPage(const core::NotificationTarget& target);

// Today's customer events and the notifications, newest first as the server
// sends them, with "read_all". Embedded, it is a page of the shell's inner
// navigator (back button and "read_all" above a panel); otherwise a page with
// its own app bar.
class NotificationsScreen : public QWidget {
    Q_OBJECT
public:
    explicit NotificationsScreen(bool embedded, QWidget* parent = nullptr);
    ~NotificationsScreen() override;

    bool embedded() const { return embedded_; }
    bool loading() const { return loading_; }
    // The pull-down refresh: both loads together.
    QCoro::Task<> refresh();

    // For tests: the "read_all" button, the rows (events first) and what a
    // tap on a row does.
    QPushButton* readAllButton() const { return readAll_; }
    QList<QWidget*> rows() const { return rows_; }
    QCoro::Task<> tapNotification(QJsonObject row);
    QCoro::Task<> tapEvent(QJsonObject event);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<> firstLoad();
    void rebuild();
    QWidget* eventRow(const QJsonObject& event);
    QWidget* notificationRow(const QJsonObject& row);

    bool embedded_;
    bool loading_ = true;
    QPushButton* readAll_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QList<QWidget*> rows_;
};

}  // namespace shell
