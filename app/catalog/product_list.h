#pragma once

#include "catalog/catalog_rules.h"
#include "core/item.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace catalog {

// What one row of the product list shows, at the current location.
struct RowFigures {
    std::optional<double> stock;      // none for a service
    std::optional<double> reserved;   // none for a service
    std::optional<double> available;  // stock minus reserved
    double inBouquets = 0;
    bool onSale = true;
};

// The product list's state without widgets: the filters, the page, the
// selection and the on-sale values, over the catalog store's items.
class ProductList : public QObject {
    Q_OBJECT

public:
    explicit ProductList(QObject* parent = nullptr);

    // Where the rows and figures come from (the process's store, till data
    // and session by default).
    std::function<const QList<core::ItemPtr>&()> items;
    std::function<QString()> locationId;
    std::function<double(const QString& variantId)> reservedOf;
    std::function<double(const QString& variantId)> inBouquetsOf;

    QString query;
    StockFilter filter = StockFilter::all;
    std::optional<QString> categoryFilter;
    std::optional<bool> statusFilter;
    bool gridView = false;
    bool desktop = false;
    QSet<QString> selectedIds;
    QHash<QString, bool> activeById;
    bool statusRequested = false;

    // Filters changed by the user: each goes back to the first page.
    void setQuery(const QString& text);
    void setFilter(StockFilter f);
    void setCategory(std::optional<QString> name);
    void setStatus(std::optional<bool> onSale);
    void setDesktop(bool on);
    void setPage(int page);

    // Recomputes the rows from the items (after a store or till data change).
    void refresh();

    // Positions in items() of the rows that pass, all pages.
    const QList<int>& rows() const { return rows_; }
    int pageCount() const;
    int page() const;  // kept within the pages there are
    // The rows of the current page (all rows in the grid).
    QList<int> pageRows() const;
    const core::Item& itemAt(int position) const { return *items().at(position); }
    RowFigures figures(const core::Item& item) const;

    // Selection by product: every row of a product shares one check.
    bool pageAllSelected() const;
    void setPageSelected(bool on);
    void setSelected(const QString& productId, bool on);

    // Loads the on-sale values once, the first time the desktop layout is built.
    QCoro::Task<> loadActive();
    // Shows or hides products; none when all went through, else the
    // server's message. A refused product, and those after it, get their
    // previous value back.
    QCoro::Task<std::optional<QString>> setActive(QStringList productIds, bool value);

Q_SIGNALS:
    void changed();

private:
    QList<int> rows_;
    int page_ = 0;
    quint64 activeLoad_ = 0;  // the latest started load of on-sale values
    QSet<QString> setWhileLoading_;  // products switched since that load started
};

// The desktop table of one page of rows: a role per shown value.
class ProductTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { check, name, sku, category, price, available, reserve, status, columnCount_ };
    enum Role {
        ProductIdRole = Qt::UserRole + 1,
        ImageRole,
        OnSaleRole,
        AvailableRole,  // double, none for a service
        SelectedRole,
        ServiceRole,
    };

    explicit ProductTableModel(ProductList* list, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Takes the list's current page.
    void reload();
    int positionAt(int row) const { return rows_.value(row, -1); }

private:
    ProductList* list_;
    QList<int> rows_;
};

// The phone list and the desktop grid: every row that passes.
class ProductRowsModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        SubtitleRole,
        PriceRole,
        StockTextRole,
        StockToneRole,  // 0 grey, 1 orange, 2 red; invalid for a service
        ImageRole,
        ProductIdRole,
        AvailableTextRole,
    };

    explicit ProductRowsModel(ProductList* list, bool pageOnly, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void reload();

private:
    ProductList* list_;
    bool pageOnly_;
    QList<int> rows_;
};

}  // namespace catalog
