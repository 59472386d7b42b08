#pragma once

#include "kit/load_generation.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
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

// The "sales" tab: the location's latest 50 sales from the server and, above
// them, the sales this device has not delivered yet (queued in the store's
// outbox, or refused by the server with retry and dismiss). In a wide split
// view with nothing queued or refused it is a table with search and filter
// chips whose first sale opens in the detail pane; otherwise a list. F5 or
// the refresh button send what waits, then load again.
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
    kit::ToolbarSearch* searchField() const { return search_; }

    QCoro::Task<> load();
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

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the list shows of the store: its waiting and refused sales.
    QList<QJsonObject> storeShown() const;
    void rebuild();
    void rebuildTable();
    void rebuildList();
    // The row of the sale open beside the table marked, the others not.
    void markOpenRow();
    void placeToolbar();
    QWidget* tableBody();
    // The detail of a sale, its changes applied to this list.
    QWidget* detailOf(const QString& id);

    core::Store* store_;
    std::optional<QList<QJsonObject>> sales_;
    bool loadFailed_ = false;
    int loads_ = 0;
    kit::LoadGeneration loadGeneration_;
    QString search_text_;
    QString filter_ = QStringLiteral("all");
    bool table_ = false;
    bool stale_ = false;  // loaded while hidden: drawn when shown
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
    QScrollArea* listScroll_ = nullptr;
};

}  // namespace sales
