#pragma once

#include "purchasing/filtered_rows.h"
#include "purchasing/purchase_order.h"
#include "purchasing/supplier_model.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "kit/load_generation.h"

#include <functional>

class QLabel;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class QAbstractButton;

namespace kit {
struct Col;
class FilterChips;
class PagerFooter;
class ToolbarDropdown;
class ToolbarSearch;
}

namespace purchasing {

class PurchasesPc;

// The purchases tab: a paged list of the shop's purchase orders with a status
// filter below a width of 1000, the desktop view from 1000 on.
class PurchasesScreen : public QWidget {
    Q_OBJECT
public:
    explicit PurchasesScreen(QWidget* parent = nullptr);

    bool wide() const { return wide_; }
    PurchasesPc* desktop() const { return pc_; }

    // Phone list state.
    const QList<QJsonObject>& rows() const { return rows_; }
    QString status() const { return status_; }
    bool loading() const { return loading_; }
    bool hasMore() const { return hasMore_; }
    int page() const { return page_; }
    QString error() const { return error_; }
    QList<QWidget*> rowWidgets() const { return rowWidgets_; }
    QScrollArea* scrollArea() const { return scroll_; }

    QCoro::Task<> load(int page = 1);
    void setStatus(const QString& status);
    // Opens the order with the id, or a new purchase order without one.
    QCoro::Task<> open(QString id = {});

    // How the AI purchase recommendations open (none: a placeholder page).
    static void setAiInsightOpener(std::function<void(QWidget* context, const QString& locationId)> opener);
    static void openAiInsight(QWidget* context);

Q_SIGNALS:
    void rowsChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildLayout();
    void fillRows();
    // Loads the next page near the end of the list; after a failed next
    // page only a scroll of the user asks again.
    void maybeNextPage(bool byScroll = false);
    QWidget* rowTile(const QJsonObject& row);

    bool wide_ = false;
    bool built_ = false;
    QVBoxLayout* outer_ = nullptr;
    QPointer<QWidget> content_;
    PurchasesPc* pc_ = nullptr;

    QList<QJsonObject> rows_;
    QString status_;
    bool loading_ = true;
    bool hasMore_ = false;
    bool nextPageFailed_ = false;
    int page_ = 1;
    QString error_;
    kit::LoadGeneration loads_;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* rowsColumn_ = nullptr;
    QList<QWidget*> rowWidgets_;
    QPointer<QAbstractButton> fab_;
    QPointer<kit::FilterChips> statusChips_;
};

// The desktop purchases view: period, supplier and status filters and a
// search over a table of up to 200 orders, and a side card with the chosen
// order's figures, its goods and what the shop owes its supplier.
class PurchasesPc : public QWidget {
    Q_OBJECT
public:
    explicit PurchasesPc(QWidget* parent = nullptr);

    const QList<QJsonObject>& rows() const { return rows_; }
    const QList<QJsonObject>& suppliers() const { return suppliers_; }
    const QHash<QString, QJsonObject>& details() const { return details_; }
    const QHash<QString, Debt>& debts() const { return debts_; }
    QString selectedId() const { return selectedId_; }
    bool loading() const { return loading_; }
    QString error() const { return error_; }
    int loadsStarted() const { return loadsStarted_; }
    kit::ToolbarSearch* searchField() const { return search_; }
    QWidget* sideCard() const { return side_; }
    QList<QWidget*> tableRows() const { return tableRows_; }

    void setPeriod(Period period);
    void setSupplier(const QString& supplierId);
    void setStatus(const QString& status);
    void setSearch(const QString& text);
    void pick(const QString& id);
    QCoro::Task<> load();
    QCoro::Task<> detail(QString id, bool fresh = false);
    QCoro::Task<> pay();
    QCoro::Task<> push(QWidget* screen);

Q_SIGNALS:
    void loaded();
    void detailLoaded(const QString& id);

private:
    // The toolbar, the filters, the table and the card, made once; each part
    // is made again only when what it shows changed.
    void buildFrame();
    void rebuildFilters();
    // The table shows the rows held: the rows of records that came again
    // unchanged stay, the others are made as the table scrolls to them.
    void rebuildTable();
    void rebuildSide();
    QWidget* toolbar();
    QWidget* filters();
    QWidget* table();
    static QList<kit::Col> tableColumns();
    QWidget* card(const QJsonObject& row);
    QCoro::Task<> loadSuppliers();

    QList<QJsonObject> rows_;
    QList<QJsonObject> suppliers_;
    QHash<QString, QJsonObject> details_;
    QHash<QString, Debt> debts_;
    QString selectedId_;
    QString search_text_;
    QString status_;
    QString supplierId_;
    Period period_ = Period::month;
    bool loading_ = true;
    QString error_;
    kit::LoadGeneration loads_;
    int loadsStarted_ = 0;
    QTimer* debounce_ = nullptr;
    QAbstractButton* refresh_ = nullptr;

    QVBoxLayout* outer_ = nullptr;
    QPointer<QWidget> split_;
    kit::ToolbarSearch* search_ = nullptr;
    QWidget* side_ = nullptr;
    QVBoxLayout* mainColumn_ = nullptr;
    QWidget* filters_ = nullptr;
    QWidget* table_ = nullptr;
    QVBoxLayout* rowsColumn_ = nullptr;
    QScrollArea* tableScroll_ = nullptr;
    QWidget* tableNote_ = nullptr;
    QLabel* tableNoteText_ = nullptr;
    kit::PagerFooter* footer_ = nullptr;
    QPointer<FilteredRows> rowPool_;
    // The rows made so far (they are made as the table scrolls), their ids
    // and the records they show.
    QList<QWidget*> tableRows_;
    QStringList tableRowIds_;
    QList<QJsonObject> tableRowRecords_;
    // The record the side card was made from, and how often it was made.
    QJsonObject sideRecord_;
    int sideBuilds_ = 0;
};

}  // namespace purchasing
