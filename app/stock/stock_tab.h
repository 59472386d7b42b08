#pragma once

// The phone stock tab: the stock levels of the current location, page by
// page, with a search, a low-stock filter, the stock summary and the AI
// inventory insight; a row opens the adjustment sheet.

#include "stock/stock_rules.h"

#include "kit/load_generation.h"

#include <QCoro/QCoroTask>

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QTimer;

namespace kit {
class FilterChips;
class ToolbarSearch;
}

namespace stock {

class ListState;
class RowsView;

class StockTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 30;
    static constexpr int kSearchDelayMs = 350;

    explicit StockTab(QWidget* parent = nullptr);

    // Loads a page (1 replaces the list).
    QCoro::Task<> load(int page = 1);
    // Opens the adjustment sheet on a row; reloads after a save.
    QCoro::Task<> adjust(int row);

    const QList<QJsonObject>& rows() const { return paged_.rows; }
    bool loading() const { return paged_.loading; }
    bool hasMore() const { return paged_.hasMore; }
    int page() const { return paged_.page; }
    const std::optional<QString>& error() const { return paged_.error; }
    kit::ToolbarSearch* searchField() const { return searchField_; }
    kit::FilterChips* chips() const { return chips_; }
    RowsView* list() const { return list_; }
    ListState* state() const { return state_; }
    QLabel* summaryUnits() const { return units_; }
    QLabel* summaryValue() const { return value_; }
    void setLowOnly(bool on);

private:
    void redraw();
    void startLoad(int page);

    PagedRows paged_;
    QString query_;
    bool lowOnly_ = false;
    std::optional<QJsonObject> summary_;
    QTimer* debounce_ = nullptr;
    kit::LoadGeneration loads_;

    kit::ToolbarSearch* searchField_ = nullptr;
    QWidget* summaryRow_ = nullptr;
    QLabel* units_ = nullptr;
    QLabel* value_ = nullptr;
    kit::FilterChips* chips_ = nullptr;
    RowsView* list_ = nullptr;
    ListState* state_ = nullptr;
};

// The stock row for the list: title, subtitle and the coloured quantity.
struct StockRowLook {
    QString title;
    QString subtitle;
    QString quantity;
    enum class Tint { normal, low, out } tint = Tint::normal;
};
StockRowLook stockRowLook(const QJsonObject& row);

// Opens the AI inventory insight for a location.
void openInventoryInsight(QWidget* context, const QString& locationId);

}  // namespace stock
