#pragma once

#include "core/item.h"
#include "till/till_rules.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QGridLayout;

namespace kit {
class KitButton;
class KitChip;
class PagerFooter;
class ViewSwitch;
}  // namespace kit

namespace till {

// What the till screen hands to its catalog on each change.
struct CatalogInput {
    QList<core::ItemPtr> items;        // the filtered items, in the store's order
    QStringList categories;            // of all store items, sorted
    QHash<QString, int> categoryCounts;
    int storeItemCount = 0;            // all store items
    std::optional<QString> category;   // the selected one
    QString search;                    // the search text as last typed
    QHash<QString, double> inCart;     // variant id -> quantity
    QString locationId;
    QString currency;
    bool bouquets = false;             // the bouquet button is offered
};

// The items of one page (or of the whole list) with their figures, for the
// painted grid and list.
class CatalogModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { ItemRole = Qt::UserRole + 1 };
    using ReservedOf = std::function<double(const QString& variantId)>;

    explicit CatalogModel(ReservedOf reservedOf, QObject* parent = nullptr);
    void setItems(QList<core::ItemPtr> items, const QString& locationId, const QString& currency);
    void setInCart(const QHash<QString, double>& inCart);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    core::ItemPtr itemAt(int row) const { return row >= 0 && row < items_.size() ? items_.at(row) : nullptr; }
    TileData figures(int row) const;
    const QString& currency() const { return currency_; }

private:
    ReservedOf reservedOf_;
    QList<core::ItemPtr> items_;
    QHash<QString, double> inCart_;
    QString locationId_;
    QString currency_;
};

// The catalog pane of the till: the search field (also the scanner's), the
// category chips and tiles, and the items as a paged grid of tiles or a
// list, with stock, reservations and in-cart badges.
class TillCatalog : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(std::optional<QString>)> onCategory;
        std::function<void(const QString&)> onChanged;
        std::function<void(const QString&)> onSubmitted;
        std::function<void(const core::ItemPtr&, double)> onAdd;
        std::function<void()> onBouquet;
    };

    TillCatalog(Actions actions, CatalogModel::ReservedOf reservedOf, QWidget* parent = nullptr);

    void setInput(const CatalogInput& input);
    // Only the in-cart figures changed (a cart edit).
    void setInCart(const QHash<QString, double>& inCart);
    // Category colours and images: name -> (colour, image).
    void setStyles(const QHash<QString, QPair<QString, QString>>& styles);
    // Tiles and rows repaint (reservations or stock changed).
    void refreshFigures();

    QLineEdit* searchField() const { return search_; }
    int page() const { return page_; }
    int pageCount() const;
    void setPage(int page);
    bool listView() const { return listView_; }
    void setListView(bool list);
    bool showAll() const { return showAll_; }
    bool wide() const;
    // What the body shows now.
    enum class Body { tiles, grid, list, empty };
    Body body() const;
    QString emptyText() const;
    // The items painted now (the page of the grid, or the whole list).
    int shownItemCount() const;
    core::ItemPtr shownItem(int row) const;
    CatalogModel* model() const { return model_; }
    CatalogModel* listModel() const { return listModel_; }
    QListView* gridView() const { return grid_; }
    QListView* listWidget() const { return list_; }
    kit::PagerFooter* pager() const { return pager_; }
    QList<kit::KitChip*> chips() const { return chips_; }
    // The category tiles shown: their categories (none for all products).
    QList<std::optional<QString>> tileCategories() const { return tileCategories_; }
    void tapTile(int index);
    int gridColumnCount() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildChips();
    void rebuildTiles();
    void showBody();
    void applyPage();
    void relayoutGrid();
    void chooseCategory(std::optional<QString> category, bool all);

    Actions actions_;
    CatalogInput input_;
    QHash<QString, QPair<QString, QString>> styles_;
    int page_ = 0;
    bool listView_ = false;
    bool showAll_ = false;
    bool lastWide_ = true;
    bool bodyPending_ = false;  // setInput's page switch waits for the event loop
    int tileColumns_ = -1;

    QLineEdit* search_;
    kit::ViewSwitch* viewSwitch_;
    QToolButton* bouquetIcon_;
    QScrollArea* chipScroll_;
    QWidget* chipRow_;
    QHBoxLayout* chipLayout_;
    QList<kit::KitChip*> chips_;
    kit::KitButton* bouquetButton_ = nullptr;
    QStackedWidget* stack_;
    QScrollArea* tilesScroll_;
    QWidget* tilesBox_;
    QGridLayout* tilesGrid_;
    QList<std::optional<QString>> tileCategories_;
    QWidget* gridPage_;
    QListView* grid_;
    kit::PagerFooter* pager_;
    QWidget* listPage_;
    QListView* list_;
    QLabel* listFooter_;
    QLabel* empty_;
    CatalogModel* model_;
    CatalogModel* listModel_;
};

}  // namespace till
