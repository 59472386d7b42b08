#pragma once

// The "stocktakes" section: the stocktakes of the current location, a plain
// list on phones and a searchable table with filters and a side card on wide
// windows; opens a stocktake's document and reloads when it closes. Its
// create buttons ask for the fill mode and blind count in the new-stocktake
// sheet, create the stocktake and open it.

#include "kit/load_generation.h"
#include "kit/table.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QWidget>

#include <optional>
#include <utility>

class QAbstractButton;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace kit {
class ChipTabs;
class PagerFooter;
class SegmentTabs;
class ToolbarSearch;
class SwitchRow;
}

namespace stock {

class ListState;

class StocktakesScreen : public QWidget {
    Q_OBJECT
public:
    explicit StocktakesScreen(QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> open(QString id);
    QCoro::Task<> create();
    // Fetches a full stocktake for the side card, once per record at a time;
    // a failure is remembered until the next load.
    QCoro::Task<> detail(QString id);

    const QList<QJsonObject>& rows() const { return rows_; }
    bool loading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }
    bool hasDoc(const QString& id) const { return docs_.contains(id); }
    void setFilter(const QString& filter);
    void setQuery(const QString& text);
    void select(const QString& id);
    // The stocktakes the desktop table shows, and the one the card shows.
    QList<QJsonObject> shown() const;
    std::optional<QJsonObject> selected() const;
    bool isDesktopLayout() const { return desktop_; }
    // The page, made once the screen has its width (none before).
    QWidget* content() const { return content_; }
    // How many loaded rows have their desktop tile made: those that fill the
    // view and a little more; a scroll makes the rest.
    int madeRows() const { return int(deskRows_.size()); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    QWidget* buildPhone();
    QWidget* buildDesktop();
    // The desktop table after a search, a filter, a selection or a fetched
    // record: rows shown or hidden, the selection moved, the card made again
    // only when it shows another record or its full record came.
    void refreshDesktop();
    bool desktopBuilt() const;
    QWidget* buildCard(const QJsonObject& header);
    // Makes desktop tiles, in the loaded order, until the ones the filter and
    // the search pass fill the view (and a screenful below it when `ahead`).
    void growDeskRows(bool ahead);
    void makeDeskRow(const QJsonObject& row, bool selected);
    // The loaded stocktakes whose post or cancel waits in the offline queue.
    QSet<QString> closingRows() const;

    // The desktop table's parts, kept between searches (one tile per loaded row).
    struct DeskRow {
        QString id;
        kit::TableRowTile* tile = nullptr;
        kit::TextLine* diff = nullptr;
    };
    QList<DeskRow> deskRows_;
    QList<kit::Col> deskCols_;
    QVBoxLayout* deskRowsColumn_ = nullptr;
    QScrollArea* deskScroll_ = nullptr;
    kit::ChipTabs* deskTabs_ = nullptr;
    ListState* deskState_ = nullptr;
    kit::PagerFooter* deskFooter_ = nullptr;
    QHBoxLayout* deskSplit_ = nullptr;
    QWidget* deskCard_ = nullptr;
    std::optional<std::pair<QString, bool>> cardShows_;  // record id, full record known

    QList<QJsonObject> rows_;
    bool loading_ = true;
    std::optional<QString> error_;
    QHash<QString, QJsonObject> docs_;
    QSet<QString> asking_;  // full records being fetched
    QSet<QString> failed_;  // full records that failed since the last load
    QSet<QString> closing_;  // rows drawn as waiting for their post or cancel
    std::optional<QString> selectedId_;
    QString filter_ = QStringLiteral("all");
    QString query_;
    bool desktop_ = false;
    bool building_ = false;  // the page is being made: a record that comes now goes into it
    kit::LoadGeneration loads_;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    kit::ToolbarSearch* search_ = nullptr;
    QAbstractButton* refresh_ = nullptr;
};

// The sheet of a new stocktake: closes with {"fill": mode, "blind": flag}.
class NewStocktakeSheet : public QWidget {
    Q_OBJECT
public:
    explicit NewStocktakeSheet(QWidget* parent = nullptr);
    kit::SegmentTabs* modes() const { return modes_; }
    kit::SwitchRow* blindRow() const { return blind_; }
    void confirm();

private:
    QString fill_ = QStringLiteral("in_stock");
    bool blindOn_ = false;
    kit::SegmentTabs* modes_ = nullptr;
    kit::SwitchRow* blind_ = nullptr;
};

}  // namespace stock
