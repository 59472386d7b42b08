#pragma once

#include "customers/customer_card.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QAbstractButton;
class QPushButton;
class QToolButton;
class QScrollArea;
class QVBoxLayout;

namespace customers {

// The card of one customer: who they are, their figures, purchases, orders,
// data and events, and the actions on them. Built with the customer's id; it
// loads everything it shows. Its route closes with true after a deletion.
class CustomerScreen : public QWidget {
    Q_OBJECT
public:
    enum class Tab { History, Data };

    explicit CustomerScreen(QString id, QWidget* parent = nullptr);

    CustomerCard& card() { return *card_; }
    Tab tab() const { return tab_; }
    void showTab(Tab tab);
    // No title bar: the wide layout gives the card less than 700 of width.
    bool compact() const { return compact_; }

    // The actions.
    QCoro::Task<> edit();
    QCoro::Task<> remove();
    QCoro::Task<> event(std::optional<QJsonObject> existing = std::nullopt);
    QCoro::Task<> deleteEvent(QJsonObject event);
    void newOrder();
    QCoro::Task<> refresh();

    QPushButton* showMoreButton() const { return showMore_; }
    QToolButton* menuButton() const { return menu_; }
    QAbstractButton* refreshButton() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    // The card's data changed: drawn now, or once for all of them while the
    // screen is still being made (not placed anywhere yet).
    void cardChanged();
    QWidget* header();
    QWidget* historyTab();
    QWidget* dataTab();
    QWidget* eventsSection();
    QToolButton* makeMenuButton();
    QAbstractButton* makeRefreshButton();
    // Starts a step through the kit's detached-task guard.
    void run(std::function<QCoro::Task<>()> step);
    void openSale(const QString& id);
    void openOrder(const QString& id);

    CustomerCard* card_;
    Tab tab_ = Tab::History;
    bool compact_ = false;
    bool rebuildDue_ = false;
    QVBoxLayout* outer_ = nullptr;
    QWidget* content_ = nullptr;
    QPushButton* showMore_ = nullptr;
    QToolButton* menu_ = nullptr;
    int scrollY_ = 0;
    QScrollArea* scroll_ = nullptr;
};

// What "create order" does with the customer: puts it on the till's cart.
// The till sets it; without one nothing is put anywhere.
void setStartOrderHandler(std::function<void(const QJsonObject& customer)> handler);

// How the card opens a sale's and an order's detail; until the sales and
// orders features set theirs, a page that names the screen opens.
using DetailOpener = std::function<void(QWidget* context, const QString& id)>;
void setSaleDetailOpener(DetailOpener opener);
void setOrderDetailOpener(DetailOpener opener);

}  // namespace customers
