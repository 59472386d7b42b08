#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QScrollArea;
class QStackedLayout;

namespace core {
class Store;
}
namespace kit {
class KitButton;
class SegmentTabs;
class TableRowTile;
}  // namespace kit

namespace sales {

class ExpensePages;
class ExpensesPc;
class MonthExpenses;

// The "expenses" tab: the expenses or incomes of the current location. A
// narrow window shows them page by page with this month's totals and an add
// button; a window at least 1000 wide shows one month in a table with the
// selected record beside it. Both open the expense form.
class ExpensesScreen : public QWidget {
    Q_OBJECT
public:
    explicit ExpensesScreen(core::Store* store = nullptr, QWidget* parent = nullptr);

    ExpensePages* pages() const { return pages_; }
    ExpensesPc* desktop() const { return pc_; }
    bool wide() const { return wide_; }
    kit::SegmentTabs* typeSwitch() const { return types_; }
    kit::KitButton* addButton() const { return add_; }
    QScrollArea* narrowList() const { return scroll_; }

    // Opens the form for the record, or for a new one of the type shown; a
    // form that saved loads the first page again.
    QCoro::Task<> edit(std::optional<QJsonObject> record);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void placeLayout();
    void rebuildNarrow();
    void scrolled();

    core::Store* store_;
    ExpensePages* pages_;
    QStackedLayout* stack_ = nullptr;
    QWidget* narrow_ = nullptr;
    kit::SegmentTabs* types_ = nullptr;
    QWidget* summary_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    kit::KitButton* add_ = nullptr;
    ExpensesPc* pc_ = nullptr;
    bool wide_ = false;
    bool narrowStale_ = false;
};

// The desktop view of the expenses tab: one month of one type, filtered by
// category, in a table with the month's total and the selected record's card.
class ExpensesPc : public QWidget {
    Q_OBJECT
public:
    ExpensesPc(core::Store* store, QWidget* parent = nullptr);

    MonthExpenses* month() const { return month_; }
    void chooseMonth(const QDate& month);
    void chooseCategory(const QString& category);
    void chooseType(const QString& type);
    QCoro::Task<> edit(std::optional<QJsonObject> record);
    void rebuild();

private:
    // What the page shows of the month.
    struct Shown {
        QDate month;
        QString type;
        QString category;
        QList<QJsonObject> rows;
        QStringList categories;
        double total = 0;
        QString selectedId;
        bool loading = false;
        std::optional<QString> error;
        bool editable = false;
        bool operator==(const Shown&) const = default;
    };
    Shown shownNow() const;
    void monthChanged();
    QWidget* toolbar();
    QWidget* table();
    QWidget* sideCard(const QJsonObject& record);

    core::Store* store_;
    MonthExpenses* month_;
    QWidget* body_ = nullptr;
    Shown shown_;
    QPointer<QWidget> split_;
    QPointer<QWidget> side_;
    // The table's rows made so far (they are made as it scrolls) and their ids.
    QList<QPointer<kit::TableRowTile>> tableRows_;
    QStringList tableRowIds_;
};

}  // namespace sales
