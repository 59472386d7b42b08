#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QVBoxLayout;

namespace kit {
class LoadGeneration;
}

namespace orders {

using OrderAction = std::function<void(const QJsonObject& order)>;

// The phone calendar: a week's strip of days with their counts, the orders
// of the chosen day, and the open orders without a date.
class OrdersCalendar : public QWidget {
    Q_OBJECT
public:
    explicit OrdersCalendar(QWidget* parent = nullptr);

    QDate week() const { return week_; }
    QDate day() const { return day_; }
    bool noDate() const { return noDate_; }
    bool loading() const { return loading_; }
    bool failed() const { return failed_; }
    const QList<QJsonObject>& weekOrders() const { return weekOrders_; }
    const QList<QJsonObject>& undated() const { return undated_; }
    // The orders listed now.
    QList<QJsonObject> shown() const;

    void shift(int weeks);
    void thisWeek();
    void selectDay(const QDate& day);
    void selectNoDate();
    QCoro::Task<> load();
    QCoro::Task<> open(QJsonObject order);
    QList<QWidget*> tiles() const { return tiles_; }

Q_SIGNALS:
    void loaded();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    QDate week_;
    QDate day_;
    bool noDate_ = false;
    bool loading_ = true;
    bool failed_ = false;
    QList<QJsonObject> weekOrders_;
    QList<QJsonObject> undated_;
    QWidget* content_ = nullptr;
    QList<QWidget*> tiles_;
};

// One day's orders as cards, for the split view's pane: tapping one opens
// it; the new-order button starts an order.
class DayOrders : public QWidget {
    Q_OBJECT
public:
    DayOrders(const QDate& day, const QList<QJsonObject>& orders, OrderAction onOpen, std::function<void()> onNew,
              QWidget* parent = nullptr);
    // Made when the pane is first shown.
    QList<QWidget*> cards() const { return cards_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QDate day_;
    QList<QJsonObject> orders_;
    OrderAction onOpen_;
    std::function<void()> onNew_;
    bool built_ = false;
    QList<QWidget*> cards_;
};

// The desktop week: seven day columns by delivery hour, each order a small
// card in its cell. Picking a day reports it with its orders.
class OrdersWeekGrid : public QWidget {
    Q_OBJECT
public:
    using DayAction = std::function<void(const QDate& day, const QList<QJsonObject>& orders)>;
    OrdersWeekGrid(const QList<QWidget*>& headerControls, OrderAction onOpen, DayAction onDay, QWidget* parent = nullptr);

    QDate week() const { return week_; }
    QDate selected() const { return selected_; }
    bool loading() const { return loading_; }
    bool failed() const { return failed_; }
    const QList<QJsonObject>& weekOrders() const { return orders_; }
    void shift(int weeks);
    void today();
    void pickDay(const QDate& day);
    QCoro::Task<> load(bool openDay = false);
    // An order changed beside the week (under the id `paneId` or its own):
    // it moves to its day, leaves the week when it is no longer due in it or
    // is cancelled, and comes into it when it now is. With `replace` false an
    // order the week holds stays as it was read.
    void follow(const QString& paneId, const QJsonObject& order, bool replace = true);
    QList<QWidget*> chips() const { return chips_; }
    QStringList hourLabels() const { return hourLabels_; }

Q_SIGNALS:
    void loaded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    bool buildPending_ = false;  // asked for before the grid was on screen
    QList<QWidget*> header_;
    int titleRowWidth_ = 0;  // what the title and the controls need on one row
    bool titleAbove_ = false;
    OrderAction onOpen_;
    DayAction onDay_;
    QDate week_;
    QDate selected_;
    bool loading_ = true;
    bool failed_ = false;
    QList<QJsonObject> orders_;
    QWidget* content_ = nullptr;
    QList<QWidget*> chips_;
    QStringList hourLabels_;
};

}  // namespace orders
