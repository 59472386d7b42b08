/*
 * Keeps the rows that pass the filters as positions in the item list and serves them to two Qt
 * item models. The filter setters go back to page 0 and call refresh(), which works out the rows
 * and emits changed(); a model's reload() then copies positions, and its data() looks up the item
 * and its figures at each call. Positions are good only for the item list they were computed from,
 * so a changed list needs refresh() and then reload(). On-sale values sit in activeById:
 * loadActive() merges the server's answers into it, while setActive() writes it before the server
 * has agreed and rolls back on a refusal.
 */
#include "catalog/product_list.h"

#include "core/api_client.h"
#include "core/store_json.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/session.h"
#include "core/store.h"
#include "core/till_data.h"
#include "core/translations.h"

#include <QJsonObject>
#include <QPointer>

#include <algorithm>

namespace catalog {

namespace {

constexpr int kPageSize = 50;
constexpr int kMaxPages = 1000;

}  // namespace

ProductList::ProductList(QObject* parent) : QObject(parent)
{
    // The return type is spelled out because a deduced one would be a copy of the list, and the
    // function's reference would then point to a temporary.
    items = []() -> const QList<core::ItemPtr>& { return core::Store::instance().items(); };
    locationId = [] { return core::Session::instance().locationId(); };
    reservedOf = [](const QString& v) { return core::TillData::instance().reservedOf(v); };
    inBouquetsOf = [](const QString& v) { return core::TillData::instance().byVariant().value(v, 0.0); };
}

void ProductList::setQuery(const QString& text)
{
    query = text;
    page_ = 0;
    refresh();
}

void ProductList::setFilter(StockFilter f)
{
    filter = f;
    page_ = 0;
    refresh();
}

void ProductList::setCategory(std::optional<QString> name)
{
    categoryFilter = std::move(name);
    page_ = 0;
    refresh();
}

void ProductList::setStatus(std::optional<bool> onSale)
{
    statusFilter = onSale;
    page_ = 0;
    refresh();
}

void ProductList::setDesktop(bool on)
{
    if (desktop == on) return;
    desktop = on;
    refresh();
}

void ProductList::setPage(int page)
{
    // Stored as given: page() brings it into range when it is read. The rows stay the same, so no
    // refresh is needed.
    page_ = page;
    Q_EMIT changed();
}

void ProductList::refresh()
{
    // The page and the selection are left alone, so a refresh caused by new data keeps the user's
    // place; selectedIds may hold products that no longer pass.
    rows_ = filterRows(items(), ListFilter{query, filter, categoryFilter, statusFilter, desktop}, activeById,
                       locationId());
    Q_EMIT changed();
}

int ProductList::pageCount() const
{
    // Rounds up: 101 rows give 150 / 50 = 3 pages. No rows give 0, which the clamp raises to 1 so
    // that page() has a valid range.
    const qint64 pages = (qint64(rows_.size()) + kPageSize - 1) / kPageSize;
    return int(std::clamp<qint64>(pages, 1, kMaxPages));
}

// With 3 pages a stored page of 4 reads as 2; page_ itself keeps the 4.
int ProductList::page() const { return qBound(0, page_, pageCount() - 1); }

QList<int> ProductList::pageRows() const
{
    if (gridView) return rows_;
    return rows_.mid(qsizetype(page()) * kPageSize, kPageSize);
}

RowFigures ProductList::figures(const core::Item& item) const
{
    RowFigures f;
    // A product without a known value counts as on sale.
    f.onSale = activeById.value(item.productId, true);
    // A service leaves with its three optionals empty, which is how the models tell "no stock"
    // from a stock of 0.
    if (item.isService) return f;
    f.stock = item.stockAt(locationId());
    f.reserved = reservedOf(item.variantId);
    // Goes below zero when more is reserved than is in stock.
    f.available = *f.stock - *f.reserved;
    f.inBouquets = inBouquetsOf(item.variantId);
    return f;
}

bool ProductList::pageAllSelected() const
{
    const QList<int> shown = pageRows();
    // Without this an empty page would count as fully selected.
    if (shown.isEmpty()) return false;
    for (int p : shown)
        if (!selectedIds.contains(itemAt(p).productId)) return false;
    return true;
}

void ProductList::setPageSelected(bool on)
{
    // Rows sharing a product hit the same set entry, so repeats do no harm. Products selected on
    // other pages stay selected.
    for (int p : pageRows()) {
        if (on)
            selectedIds.insert(itemAt(p).productId);
        else
            selectedIds.remove(itemAt(p).productId);
    }
    Q_EMIT changed();
}

void ProductList::setSelected(const QString& productId, bool on)
{
    if (on)
        selectedIds.insert(productId);
    else
        selectedIds.remove(productId);
    Q_EMIT changed();
}

QCoro::Task<> ProductList::loadActive()
{
    // Set before the first suspension, so a second call made during the load returns here.
    if (statusRequested) co_return;
    statusRequested = true;
    // The list may be destroyed while the request is under way; after the co_await, self has to be
    // tested before any member is touched.
    QPointer<ProductList> self(this);
    const quint64 generation = ++activeLoad_;
    setWhileLoading_.clear();
    try {
        auto request = core::Api::instance().all(QStringLiteral("/products"));
        const QList<QJsonObject> products = co_await request;
        if (!self || generation != activeLoad_) co_return;
        // What the user switched meanwhile keeps the user's value; every
        // other product takes the server's. The rows are worked out again
        // only when a product of the list has another value than it had (on
        // sale when unknown): a big catalog whose listed products are all on
        // sale (the hidden ones are not in the catalog) is not redrawn.
        QSet<QString> changedIds;
        for (const QJsonObject& p : products) {
            const QString id = core::jsonText(p.value(QStringLiteral("id")));
            if (setWhileLoading_.contains(id)) continue;
            const QJsonValue active = p.value(QStringLiteral("isActive"));
            // Only an explicit false hides a product; a missing or non-boolean value means on
            // sale.
            const bool value = !(active.isBool() && !active.toBool());
            const auto known = activeById.find(id);
            if (known == activeById.end()) {
                activeById.insert(id, value);
                // A new entry of true equals the default the rows were computed with, so it
                // changes nothing on screen.
                if (!value) changedIds.insert(id);
            } else if (*known != value) {
                *known = value;
                changedIds.insert(id);
            }
        }
        setWhileLoading_.clear();
        if (!changedIds.isEmpty())
            for (const core::ItemPtr& item : items())
                if (changedIds.contains(item->productId)) {
                    refresh();
                    break;
                }
    } catch (const core::ApiException&) {
        // Products count as on sale unless set here.
        if (self) setWhileLoading_.clear();
    }
}

QCoro::Task<std::optional<QString>> ProductList::setActive(QStringList productIds, bool value)
{
    // The ids should be distinct: a repeated one would record the new value as its old one and
    // spoil the rollback.
    QPointer<ProductList> self(this);
    QHash<QString, bool> before;
    for (const QString& id : productIds) {
        setWhileLoading_.insert(id);  // a load still under way must not undo what is set here
        before.insert(id, activeById.value(id, true));
        activeById.insert(id, value);
    }
    // Shows the new values at once, before the first request is answered.
    refresh();
    // One request at a time. If the second of three is refused, i is 1: the first product keeps
    // the new value and the other two are restored, except where the value has been switched again
    // since.
    for (qsizetype i = 0; i < productIds.size(); ++i) {
        const QJsonObject body{{QStringLiteral("isActive"), value}};
        try {
            auto request = core::Api::instance().patch(QStringLiteral("/products/") + core::pathSegment(productIds.at(i)), body);
            co_await request;
        } catch (const core::ApiException& e) {
            if (!self) co_return std::nullopt;
            // The refused product and those not sent show their old value again.
            for (qsizetype j = i; j < productIds.size(); ++j)
                if (activeById.value(productIds.at(j)) == value) activeById.insert(productIds.at(j), before.value(productIds.at(j)));
            refresh();
            // Status 0 is reported as the need to be online, anything else with the exception's
            // own message.
            co_return e.status() == 0 ? core::tr(QStringLiteral("need_online")) : e.message();
        }
        if (!self) co_return std::nullopt;
    }
    co_return std::nullopt;
}

// ---- The desktop table -----------------------------------------------------------

ProductTableModel::ProductTableModel(ProductList* list, QObject* parent) : QAbstractTableModel(parent), list_(list) {}

int ProductTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int ProductTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

void ProductTableModel::reload()
{
    // The reset makes attached views drop indexes that refer to the old rows.
    beginResetModel();
    rows_ = list_->pageRows();
    endResetModel();
}

QVariant ProductTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const core::Item& item = list_->itemAt(rows_.at(index.row()));
    // These roles are answered first because they need no figures.
    switch (role) {
    case ProductIdRole: return item.productId;
    case ImageRole: return item.imageUrl.value_or(QString());
    case SelectedRole: return list_->selectedIds.contains(item.productId);
    case ServiceRole: return item.isService;
    default: break;
    }
    const RowFigures f = list_->figures(item);
    if (role == OnSaleRole) return f.onSale;
    // An invalid value marks a service, where 0 would read as sold out.
    if (role == AvailableRole) return f.available ? QVariant(*f.available) : QVariant();
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case name: return item.title();
    case sku: return item.sku.value_or(QString());
    case category: return item.category.value_or(QString());
    case price: return core::formatMoney(item.price, core::Session::instance().currency());
    case available: return f.available ? core::formatQty(*f.available) : QString();
    case reserve: return f.reserved ? core::formatQty(*f.reserved) : QString();
    // The check and status columns have no text; their state comes through SelectedRole and
    // OnSaleRole.
    default: return {};
    }
}

// ---- The phone list and the grid ------------------------------------------------

ProductRowsModel::ProductRowsModel(ProductList* list, bool pageOnly, QObject* parent)
    : QAbstractListModel(parent), list_(list), pageOnly_(pageOnly)
{
}

int ProductRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

void ProductRowsModel::reload()
{
    beginResetModel();
    rows_ = pageOnly_ ? list_->pageRows() : list_->rows();
    endResetModel();
}

QVariant ProductRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const core::Item& item = list_->itemAt(rows_.at(index.row()));
    switch (role) {
    case TitleRole:
    case Qt::DisplayRole: return item.title();
    case ProductIdRole: return item.productId;
    case ImageRole: return item.imageUrl.value_or(QString());
    case PriceRole: return core::formatMoney(item.price, core::Session::instance().currency());
    default: break;
    }
    const RowFigures f = list_->figures(item);
    switch (role) {
    case SubtitleRole: {
        QStringList parts;
        // Absent and empty parts are skipped so that the joined line has no doubled separators.
        for (const std::optional<QString>& p : {item.category, item.sku, item.barcode})
            if (p && !p->isEmpty()) parts << *p;
        if (f.reserved && *f.reserved > 0)
            parts << core::tr(QStringLiteral("fl_held_short")) + core::colon() + core::formatQty(*f.reserved);
        // Stock is tested only to leave out services.
        if (f.stock && f.inBouquets > 0)
            parts << core::tr(QStringLiteral("fl_in_bouquets")) + core::colon() + core::formatQty(f.inBouquets);
        return parts.join(QStringLiteral(" · "));
    }
    case StockTextRole:
        return f.stock ? core::formatQty(*f.stock) + QLatin1Char(' ') + core::tr(QStringLiteral("pcs")) : QString();
    case StockToneRole:
        if (!f.stock) return {};
        // For example -1 and 0 give 2, 3 gives 1 and 3.5 gives 0.
        return *f.stock <= 0 ? 2 : *f.stock <= 3 ? 1 : 0;
    case AvailableTextRole:
        return f.available ? core::tr(QStringLiteral("available")) + core::colon() + core::formatQty(*f.available)
                           : QString();
    default: return {};
    }
}

}  // namespace catalog
