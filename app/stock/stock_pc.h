#pragma once

// The desktop stock view: the stock rows of one location in a table paged,
// searched and filtered (all, low, out) by the server, with the counters of
// the location's stock summary; the selected row in a side card with its
// last movements; stock movements started from a menu; the transfer and the
// movement history on pages of their own.

#include "kit/load_generation.h"
#include "kit/layout.h"
#include "stock/stock_pc_model.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <optional>

class QHBoxLayout;
class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace kit {
class ChipTabs;
class KitButton;
class PagerFooter;
class ProductThumb;
class SideCard;
class TableRowTile;
class TextLine;
class ToolbarDropdown;
class ToolbarSearch;
}

namespace stock {

class CounterChip;
class ListState;

class StockPc : public QWidget {
    Q_OBJECT
public:
    explicit StockPc(QWidget* parent = nullptr);

    // Loads the shown page and the counters.
    QCoro::Task<> load();
    // Loads the shown page alone (another page, search or filter).
    QCoro::Task<> loadPage();
    // Takes the rows of a page (sorted here) as all there are, and redraws.
    void applyRows(const QList<QJsonObject>& rows);
    QCoro::Task<> loadMoves(QString id);
    QCoro::Task<> adjust(QString id, AdjustMode mode);
    QCoro::Task<> transfer();
    QCoro::Task<> history();

    // State, for tests.
    const StockPcModel& model() const { return model_; }
    const std::optional<QString>& location() const { return loc_; }
    void setLocation(const QString& id);
    const std::optional<QString>& selectedId() const { return selectedId_; }
    void select(const QString& id);
    void setQuery(const QString& text);
    void setFilter(StockFilter filter);
    void setPage(int page);
    int page() const { return page_; }
    bool loading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }
    bool hasMoves(const QString& id) const { return moves_.contains(id); }
    // The rows shown on the table's page (indices into model().rows()).
    const QList<int>& shownRows() const { return shown_; }
    // How many of the page's rows have their tile made: those in view and a
    // little more; a scroll makes the rest.
    int madeRows() const { return int(std::min(tiles_.size(), shown_.size())); }
    int pageCount() const { return pages_; }
    // The rows that pass the search and the filter, on every page.
    qint64 total() const { return total_; }
    const StockCounts& counts() const { return counts_; }

    // Widgets, for tests.
    kit::ToolbarDropdown* locationDropdown() const { return locationBox_; }
    CounterChip* counter(int i) const { return counters_.value(i); }
    kit::ToolbarSearch* searchField() const { return search_; }
    kit::ChipTabs* filterTabs() const { return filters_; }
    kit::PagerFooter* pager() const { return pager_; }
    kit::SideCard* sideCard() const { return card_; }
    QWidget* tableBody() const { return tableBody_; }
    // The menu of the toolbar (row: the selected one) or of the card.
    QMenu* moveMenu(bool inCard);

private:
    // One row of the table's page, kept between redraws and filled in place.
    struct RowTile {
        kit::TableRowTile* tile = nullptr;
        kit::ProductThumb* thumb = nullptr;
        kit::TextLine* name = nullptr;
        kit::TextLine* unit = nullptr;
        QList<kit::TextLine*> figures;  // on hand, reserve, [in bouquets,] available
    };

    void takeRows(const QList<QJsonObject>& rows);
    void redraw();
    void redrawTable();
    // The number of tiles that fill the view (and a screenful below it when
    // `ahead`), and making them up to the page's rows.
    int tilesWanted(bool ahead) const;
    void growTiles(bool ahead);
    RowTile makeTile(int slot, bool flowers);
    void fillSlot(int slot, bool flowers);
    void fillTile(const RowTile& tile, const PcRow& row, bool flowers);
    void redrawCard();
    std::optional<PcRow> rowById(const QString& id) const;
    void startLoad();
    QCoro::Task<> fetch(bool withCounts);
    QWidget* moveButton(bool outlined);
    double inBouquets(const PcRow& row) const;

    std::optional<QString> loc_;
    StockPcModel model_;
    QHash<QString, QList<QJsonObject>> moves_;
    std::optional<QString> selectedId_;
    QString query_;
    StockFilter filter_ = StockFilter::all;
    int page_ = 0;
    int pages_ = 1;
    qint64 total_ = 0;
    StockCounts counts_;
    QTimer searchDelay_;
    bool loading_ = true;
    std::optional<QString> error_;
    QList<int> shown_;
    kit::LoadGeneration loads_;

    kit::ToolbarDropdown* locationBox_ = nullptr;
    QHBoxLayout* topRow_ = nullptr;
    QList<CounterChip*> counters_;
    kit::ToolbarSearch* search_ = nullptr;
    kit::ChipTabs* filters_ = nullptr;
    QWidget* tableBody_ = nullptr;
    QVBoxLayout* tableRows_ = nullptr;
    QList<RowTile> tiles_;
    QStringList tileIds_;  // the row id each tile shows
    bool tilesForFlowers_ = false;
    bool holdCard_ = false;  // a load draws the card once, with the moves it may already have
    QScrollArea* tableScroll_ = nullptr;
    ListState* tableState_ = nullptr;
    kit::PagerFooter* pager_ = nullptr;
    QHBoxLayout* split_ = nullptr;
    QPointer<kit::SideCard> card_;
};

}  // namespace stock
