#pragma once

#include "till/cart.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace core {
class Store;
class TillData;
}  // namespace core

namespace kit {
class KitButton;
class TextLine;
}  // namespace kit

namespace till {

class CustomerPicker;

// What the receipt panel asks of the till.
struct PanelActions {
    std::function<void()> pay;
    std::function<void()> order;
    std::function<void()> back;       // only on the pushed page of a narrow window
    std::function<void()> showHeld;   // the held sales
    std::function<void()> hold;       // park the cart
    std::function<int()> heldCount;   // entries of the held sales
};

// The row of a plain cart line: title, price × quantity, warnings, total,
// the step buttons and the move menu or the bin.
class LineRow : public QWidget {
    Q_OBJECT

public:
    // A row without a line (a spare, made ahead) shows nothing until it
    // is given one.
    LineRow(Cart& cart, CartLinePtr line, core::TillData* tillData, QWidget* parent = nullptr);
    const CartLinePtr& line() const { return line_; }
    void setLine(CartLinePtr line);
    // Whether it was made for a wide window (without a picture).
    bool madeWide() const { return !thumb_; }
    void refresh();
    QToolButton* minusButton() const { return minus_; }
    QToolButton* plusButton() const { return plus_; }
    QToolButton* binButton() const { return bin_; }
    QToolButton* moveButton() const { return move_; }
    QLabel* warningLabel() const { return warning_; }
    QLabel* oldPriceLabel() const { return oldPrice_; }
    bool unavailable() const { return unavailable_; }
    // Opens the price dialog (a tap on the row).
    void editPrice();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fillMoveMenu();
    void showTitle();

    Cart& cart_;
    CartLinePtr line_;
    core::TillData* tillData_;
    bool unavailable_ = false;
    QWidget* thumb_ = nullptr;
    QLabel* title_;
    QLabel* price_;
    QLabel* oldPrice_;
    QLabel* warning_;
    QLabel* total_;
    QLabel* qty_;
    QToolButton* minus_;
    QToolButton* plus_;
    QToolButton* move_;
    QToolButton* bin_;
    QString titleText_;   // the title last shown, and the width it was cut to
    int titleWidth_ = -1;
};

// The row of a bouquet line: quantity and price, and its stems when
// expanded, each with its price and quantity, and a stem to add.
class BouquetRow : public QWidget {
    Q_OBJECT

public:
    // The stems are searched among the store's items (the process's store
    // when none is given).
    BouquetRow(Cart& cart, CartLinePtr line, QWidget* parent = nullptr, core::Store* store = nullptr);
    const CartLinePtr& line() const { return line_; }
    void refresh();
    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    QPushButton* compositionButton() const { return toggle_; }
    // The shown stems' rows (quantity above 0), in order.
    QList<QWidget*> stemRows() const { return stems_; }
    QCoro::Task<> addFlower();
    void editPrice();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildStems();

    Cart& cart_;
    CartLinePtr line_;
    QPointer<core::Store> store_;
    bool expanded_ = false;
    QLabel* title_;
    QLabel* price_;
    QLabel* qty_;
    QToolButton* move_;
    QPushButton* toggle_;
    QWidget* stemsBox_;
    QList<QWidget*> stems_;
};

// The header of a named group: active mark, rename, duplicate, delete and
// the pinned price.
class GroupHeader : public QWidget {
    Q_OBJECT

public:
    GroupHeader(Cart& cart, const QString& label, QWidget* parent = nullptr);
    const QString& label() const { return label_; }
    void refresh();
    QPushButton* priceButton() const { return price_; }
    QToolButton* resetButton() const { return reset_; }
    QToolButton* renameButton() const { return rename_; }
    QToolButton* duplicateButton() const { return duplicate_; }
    QToolButton* deleteButton() const { return delete_; }
    bool active() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Cart& cart_;
    QString label_;
    QPushButton* name_;
    QLabel* badge_;
    QToolButton* rename_;
    QToolButton* duplicate_;
    QToolButton* delete_;
    QToolButton* reset_;
    QPushButton* price_;
};

// The sale being rung up: header with the held sales, hold and clear, the
// customer, the lines (under their group headers), the totals, pay and
// order. Keeps no state of its own: it follows the cart.
class ReceiptPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCompactHeight = 640;

    ReceiptPanel(Cart& cart, PanelActions actions, core::Store* store, core::TillData* tillData,
                 QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool busy() const { return busy_; }
    bool compact() const { return compact_; }
    // Rebuilds from the cart (also when the store or the held sales changed).
    void rebuild();

    // The controls, for tests and the till's keys.
    kit::KitButton* payButton() const { return pay_; }
    kit::KitButton* orderButton() const { return order_; }
    QPushButton* holdButton() const { return hold_; }
    QPushButton* clearButton() const { return clear_; }
    QToolButton* heldMenuButton() const { return heldMenu_; }
    QLabel* heldBadge() const { return heldBadge_; }
    QPushButton* totalButton() const { return totalAmount_; }
    QPushButton* baseButton() const { return baseButton_; }
    QPushButton* discountButton() const { return discountButton_; }
    QToolButton* totalResetButton() const { return totalReset_; }
    QToolButton* baseResetButton() const { return baseReset_; }
    QPushButton* addGroupButton() const { return addGroup_; }
    CustomerPicker* customerPicker() const { return customer_; }
    QList<LineRow*> lineRows() const;
    QList<BouquetRow*> bouquetRows() const;
    QList<GroupHeader*> groupHeaders() const;
    QWidget* totalsBlock() const { return totals_; }
    QLabel* emptyLabel() const { return empty_; }
    QWidget* listArea() const;
    // The menu of the held-sales button, filled as when it opens.
    QList<QAction*> heldMenuActions();
    bool holdOn() const;

    // The dialogs of the totals (the buttons open them).
    void editTotal();
    void editBase();
    void editDiscount();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildList();
    void refreshTotals();
    void placeTotals();
    void prepareSpare();
    LineRow* takeSpare(const CartLinePtr& line);

    Cart& cart_;
    PanelActions actions_;
    core::Store* store_;
    core::TillData* tillData_;
    bool busy_ = false;
    bool compact_ = false;

    QToolButton* back_;
    QToolButton* heldMenu_;
    QLabel* heldBadge_;
    QPushButton* hold_;
    QPushButton* clear_;
    CustomerPicker* customer_;
    QScrollArea* scroll_;
    QWidget* listBox_;
    QVBoxLayout* listLayout_;
    QLabel* empty_;
    QPushButton* addGroup_;
    QHash<const CartLine*, QPointer<QWidget>> lineRows_;
    QHash<QString, QPointer<GroupHeader>> headers_;
    QHash<QString, QPointer<QLabel>> hints_;  // of the groups without lines
    // The rows as they stand in the list's layout, and what is laid below them.
    QList<QPointer<QWidget>> shownRows_;
    struct Tail {
        bool empty = true;
        bool compact = false;
    };
    std::optional<Tail> tail_;
    // A line row made and styled while the till waits: a scanned item's
    // line only fills it in.
    QPointer<LineRow> spare_;
    QTimer* spareTimer_;

    QWidget* totals_;
    QVBoxLayout* bottomLayout_;
    QLabel* countLabel_;
    QToolButton* baseReset_;
    QPushButton* baseButton_;
    QPushButton* discountButton_;
    QWidget* personalRow_;
    QLabel* personalLabel_;
    QLabel* personalAmount_;
    QToolButton* totalReset_;
    QPushButton* totalAmount_;
    kit::KitButton* pay_;
    QWidget* payBusy_;
    kit::KitButton* order_;
};

}  // namespace till
