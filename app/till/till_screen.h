#pragma once

#include "till/cart.h"
#include "till/search_index.h"
#include "till/till_catalog.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace core {
class Store;
class TillData;
}  // namespace core

namespace kit {
class KitButton;
}

namespace till {

class ReceiptPanel;

// The bar that asks for a shift to be opened with the cash in the drawer.
class ShiftBar : public QWidget {
    Q_OBJECT

public:
    explicit ShiftBar(core::Store* store, QWidget* parent = nullptr);
    QPushButton* openButton() const { return open_; }
    QCoro::Task<> openShift();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    core::Store* store_;
    QPushButton* open_;
};

// The till tab: the catalog beside the receipt panel (from 900 wide), or
// the catalog with a bottom bar that opens the panel as a page; the shift
// bar; the checkout on the pay button and F1/F2/F3/F12; the order hand-off.
// The cart is the process's tillCart(), kept on disk by its CartKeeper.
class TillScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPanelBreakpoint = 900;
    static constexpr int kPanelWidth = 400;
    static constexpr int kRefreshMs = 30000;
    static constexpr int kValidateMs = 600;

    explicit TillScreen(core::Store* store = nullptr, core::TillData* tillData = nullptr, QWidget* parent = nullptr);
    ~TillScreen() override;

    Cart& cart() const { return cart_; }
    bool busy() const { return busy_; }
    bool wideLayout() const { return wide_; }
    TillCatalog* catalog() const { return catalog_; }
    ReceiptPanel* panel() const { return panel_; }
    QWidget* bottomBar() const { return bottomBar_; }
    QLabel* bottomTotal() const { return bottomTotal_; }
    ShiftBar* shiftBar() const { return shiftBar_; }
    QTimer& refreshTimer() { return refreshTimer_; }
    QTimer& validationTimer() { return validateTimer_; }
    QString searchText() const { return search_; }
    std::optional<QString> category() const { return category_; }

    // The filtered catalog for the current search text and category.
    QList<core::ItemPtr> filtered() const;

    // Submitting the search field (Enter, or a scanner's code and Enter).
    void onSubmit(const QString& text);
    // A code scanned elsewhere (the sale-done screen), taken as if scanned
    // into the search field.
    void takeScannedCode(const QString& code);
    // Asks the server for products with this barcode; adds the match.
    QCoro::Task<> lookupOnline(QString code);
    // The checkout, with a preferred payment type ("cash", "card", "qr") or none.
    QCoro::Task<> pay(std::optional<QString> prefer = std::nullopt);
    // The cart becomes a customer order.
    QCoro::Task<> order();
    // Opens the receipt panel as a page (narrow windows).
    QCoro::Task<> openPanelPage();
    // The bouquet picker (flower shops).
    QCoro::Task<> pickBouquet();
    // Starts the reservations' and held sales' refresh.
    void refreshTillData();

Q_SIGNALS:
    // A lookup, a checkout or the order hand-off ended (tests).
    void lookupDone();
    void payDone();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onStore();
    void onCart();
    void onPinsDropped(const Cart::GroupPrices& dropped);
    void rebuildCatalog();
    void rebuildLayout();
    void refreshBottomBar();
    void focusSearch();
    // Empties the search field and the search, showing the whole catalog.
    void clearSearch();
    // Keeps the search text, selected, with the focus in the field.
    void keepSearchSelected();
    void setBusy(bool busy);
    void validateNow();
    CatalogInput catalogInput() const;

    // Builds the items' search texts a slice at a time while the till is
    // idle, so that the first keystroke does not pay for all of them.
    void warmSearch();

    core::Store& store_;
    core::TillData& tillData_;
    // What the catalog reads of the store's items, kept until the store changes.
    struct StoreFacts {
        const void* items = nullptr;  // the item list they were read from
        qsizetype count = 0;
        QStringList categories;
        QHash<QString, int> counts;
    };
    mutable std::optional<StoreFacts> facts_;
    // The last search: one more character filters its hits only.
    struct LastFilter {
        QString query;
        std::optional<QString> category;
        QList<core::ItemPtr> hits;
        QList<int> positions;  // of the hits in the store's items, when the index found them
    };
    mutable std::optional<LastFilter> lastFilter_;
    mutable SearchIndex index_;
    QTimer warmTimer_;
    qsizetype warmed_ = 0;
    Cart& cart_;
    QString search_;
    std::optional<QString> category_;
    bool busy_ = false;
    bool paying_ = false;  // the payment sheet is open
    bool submitting_ = false;  // a submitted code is being added
    bool wide_ = true;
    QTimer refreshTimer_;
    QTimer validateTimer_;

    ShiftBar* shiftBar_;
    QWidget* content_;
    TillCatalog* catalog_;
    QWidget* panelCard_;
    ReceiptPanel* panel_;
    QWidget* bottomBar_;
    QLabel* bottomCount_;
    QLabel* bottomTotal_;
    QPointer<ReceiptPanel> pagePanel_;
    QHash<QString, int> lastCounts_;
};

}  // namespace till
