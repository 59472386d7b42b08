#pragma once

#include "core/api_client.h"
#include "kit/load_generation.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QGridLayout;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace core {
class Store;
}

namespace kit {
class FilterChips;
class LazyRows;
class SplitView;
class TableRowTile;
class ToolbarSearch;
}  // namespace kit

namespace sales {

// The sales list asks the server for this many sales at a time.
inline constexpr int kSalesPageSize = 50;

// The query of page `page` (counted from 1) of the sales at the location
// (empty: every location) that match the search (trimmed; empty: all). The
// first page of the plain list asks exactly what the offline warm-up keeps.
core::ApiQuery salesListQuery(const QString& locationId, const QString& search, int page);

// The held sales with the sales of another page after them, less those
// already held (a sale made between two pages moves the later pages by one).
QList<QJsonObject> appendSales(QList<QJsonObject> held, const QList<QJsonObject>& more);

// The "sales" tab: the location's sales from the server, newest first, a
// page more as the reader scrolls down, and, above them, the sales this
// device has not delivered yet (queued in the store's outbox, or refused by
// the server with retry and dismiss). In a wide split view with nothing
// queued or refused it is a table with filter chips and a search by receipt
// number or customer that asks the server, whose first sale opens in the
// detail pane; otherwise a list under the same search, its rows made as the
// reader scrolls to them. F5 or the refresh button send what waits, then
// load again.
class SalesScreen : public QWidget {
    Q_OBJECT
public:
    explicit SalesScreen(core::Store* store = nullptr, QWidget* parent = nullptr);

    const std::optional<QList<QJsonObject>>& sales() const { return sales_; }
    bool loadFailed() const { return loadFailed_; }
    bool loading() const { return loads_ > 0; }
    bool showsTable() const { return table_; }
    QString filter() const { return filter_; }
    void setFilter(const QString& filter);
    void setSearch(const QString& text);
    // The search field of the layout shown (the table's toolbar, or the top
    // of the list); both hold the same text.
    kit::ToolbarSearch* searchField() const { return table_ ? search_ : listSearch_; }

    bool hasMore() const { return more_; }
    // The pages held, counted from 1 (0 before the first load).
    int pagesLoaded() const { return page_; }

    // Loads the first page again (of the search typed, when it changed),
    // and the pages after it until they meet a sale held; every other sale
    // held stays after them.
    QCoro::Task<> load();
    // Adds the next page that brings a sale not held yet.
    QCoro::Task<> loadMore();
    // Sends what waits in the store, then loads.
    QCoro::Task<> refresh();
    // Opens the sale in the detail pane (or a pushed page) and loads again
    // when it is closed.
    QCoro::Task<> openSale(QJsonObject sale);
    QCoro::Task<> retryRejected(QString clientId);
    // Asks first: a refused sale is a record of money taken.
    QCoro::Task<> dismissRejected(QString clientId);
    // A sale changed elsewhere (a return from its detail): its row shows it.
    void applySale(const QJsonObject& sale);
    // Loads a sale again from the server (not a kept copy) into its row.
    QCoro::Task<> reloadSale(QString id);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the list shows of the store: its waiting and refused sales.
    QList<QJsonObject> storeShown() const;
    // "not_found" when a search found nothing, else "no_sales".
    QString emptyText() const;
    void rebuild();
    // Rebuilds now when shown, else once the screen is shown again.
    void rebuildWhenShown();
    void rebuildTable();
    void rebuildList();
    // The row of the sale open beside the table marked, the others not.
    void markOpenRow();
    void placeToolbar();
    QWidget* tableBody();
    // The detail of a sale, its changes applied to this list.
    QWidget* detailOf(const QString& id);
    // Asks for the next page when the reader scrolled near the end of the
    // sales made so far.
    void scrolledNearEnd();

    core::Store* store_;
    std::optional<QList<QJsonObject>> sales_;
    bool loadFailed_ = false;
    int loads_ = 0;
    kit::LoadGeneration loadGeneration_;
    QString search_text_;
    QString searched_;      // the search the held sales answer
    int page_ = 0;          // the pages held
    bool more_ = false;
    bool loadingMore_ = false;
    QTimer searchDelay_;
    // The sales with a return, exchange or undo waiting in the offline
    // queue: when one is sent, its row loads again.
    QSet<QString> writesWaiting_;
    QString filter_ = QStringLiteral("all");
    bool table_ = false;
    bool stale_ = false;  // changed while hidden: drawn when shown
    QList<QJsonObject> shownOfStore_;
    QPointer<kit::SplitView> split_;
    // The table's rows made so far (they are made as it scrolls), by sale
    // id, with the sale each shows: a new search or filter shows them again
    // instead of making them anew.
    struct MadeRow {
        QJsonObject sale;
        QPointer<kit::TableRowTile> row;
    };
    QHash<QString, MadeRow> madeRows_;
    QWidget* tableBody_ = nullptr;
    QVBoxLayout* tableBodyColumn_ = nullptr;
    QPointer<kit::LazyRows> tableLazy_;
    QPointer<kit::FilterChips> chips_;
    QList<int> chipsCounts_;  // the counts the chips show

    QStackedLayout* stack_ = nullptr;
    QWidget* tablePage_ = nullptr;
    QGridLayout* toolbar_ = nullptr;
    bool toolbarOneRow_ = true;
    kit::ToolbarSearch* search_ = nullptr;
    QWidget* chipsHolder_ = nullptr;
    QVBoxLayout* tableRows_ = nullptr;
    QWidget* tableHead_ = nullptr;
    QWidget* listPage_ = nullptr;
    kit::ToolbarSearch* listSearch_ = nullptr;
    QScrollArea* listScroll_ = nullptr;
    QPointer<kit::LazyRows> listLazy_;
    QScrollArea* tableScroll_ = nullptr;
};

}  // namespace sales
