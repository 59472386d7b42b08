#pragma once

// The movements tab: the stock movements of the current location with a
// filter by type; tapping a write-off opens its correction.

#include "stock/stock_rules.h"

#include "kit/load_generation.h"

#include <QCoro/QCoroTask>

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace kit {
class FilterChips;
}

namespace stock {

class ListState;
class RowsView;

class MovementsTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 40;

    explicit MovementsTab(QWidget* parent = nullptr);

    QCoro::Task<> load(int page = 1);
    // Chooses a type filter (empty: all types) and loads page 1.
    void setType(const QString& type);
    // The correction of a write-off: asks for the corrected quantity and sends it.
    QCoro::Task<> editWriteoff(QJsonObject movement);

    const QList<QJsonObject>& rows() const { return paged_.rows; }
    const QString& type() const { return type_; }
    bool loading() const { return paged_.loading; }
    bool hasMore() const { return paged_.hasMore; }
    int page() const { return paged_.page; }
    kit::FilterChips* chips() const { return chips_; }
    RowsView* list() const { return list_; }
    ListState* state() const { return state_; }

private:
    void redraw();
    void startLoad(int page);

    PagedRows paged_;
    QString type_;
    kit::LoadGeneration loads_;

    kit::FilterChips* chips_ = nullptr;
    RowsView* list_ = nullptr;
    ListState* state_ = nullptr;
};

// The dialog of the write-off correction: closes with the whole quantity
// typed (0 from the restore button), without a result on cancel.
class WriteoffDialog : public QWidget {
    Q_OBJECT
public:
    explicit WriteoffDialog(const QJsonObject& movement, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    // What "save" does: closes with the number, or shows "qty_required".
    void save();
    void restore();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* field_;
};

}  // namespace stock
