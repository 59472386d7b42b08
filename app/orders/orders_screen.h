#pragma once

#include "kit/load_generation.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <QHash>
#include <QPair>

#include <functional>

class QLineEdit;
#include <QScrollArea>
class QTimer;
class QVBoxLayout;

namespace kit {
class FilterChips;
class LazyRows;
}

namespace orders {
class OrderDetailScreen;
}  // namespace orders
#include "orders/orders_kanban.h"
namespace orders {

// The orders tab: a paged list of orders (filter, search), a week calendar
// and a board by status. Inside a wide split view a toolbar and a table with
// the open order beside it; otherwise a compact header and cards.
class OrdersScreen : public QWidget {
    Q_OBJECT
public:
    enum class Mode { list, calendar, kanban };
    explicit OrdersScreen(std::function<void()> onNew, QWidget* parent = nullptr);
    ~OrdersScreen() override;

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    const QString& filter() const { return filter_; }
    void setFilter(const QString& filter);
    const QString& search() const { return search_; }
    // A keystroke of the search field: applied 400 ms after the last one.
    void onSearch(const QString& text);
    // Applies the pending search at once (tests).
    void flushSearch();
    const QList<QJsonObject>& orders() const { return orders_; }
    int total() const { return total_; }
    bool loading() const { return loading_; }
    bool failed() const { return failed_; }
    bool wide() const { return wide_; }

    QCoro::Task<> reload();
    QCoro::Task<> load();
    QCoro::Task<> open(QJsonObject order);
    void newOrder();
    // The pull-down refresh of the current mode: the list, the calendar or the board.
    void refresh();

    QList<QWidget*> rows() const { return rows_; }
    QScrollArea* scrollArea() const { return scroll_; }
    OrdersKanban* kanban() const { return kanban_; }
    QWidget* calendarView() const { return calendar_; }

Q_SIGNALS:
    void loaded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildChrome();
    // The detail of an order for the split view's pane; what it changes
    // shows in the list and on the board at once.
    QWidget* detailFor(const QString& id);
    // The pane changed its order: the order's row takes it (under the id
    // the pane was opened by or the order's own) or leaves a filter it no
    // longer matches; on the board its card moves to its column, in the week
    // to its day.
    void follow(OrderDetailScreen* pane, const QJsonObject& order);
    // The order the pane changed, on a board or a week just read.
    void placeFollowed();
    void fillRows();
    void scopeChanged();
    QWidget* modeSwitch();
    QWidget* tableRow(const QJsonObject& order);
    void dropSpareRows();
    void scrolled(bool byReader = false);

    std::function<void()> onNew_;
    Mode mode_ = Mode::list;
    QString filter_ = QStringLiteral("open");
    QString search_;
    QString typed_;
    QTimer* searchTimer_ = nullptr;
    QList<QJsonObject> orders_;
    int total_ = 0;
    // Rows of the answers left out as not matching the filter (the server
    // counted them), and rows the open pane took out of it since.
    int filteredOut_ = 0;
    int followedOut_ = 0;
    bool loading_ = false;
    bool failed_ = false;
    bool again_ = false;
    bool wide_ = false;
    bool built_ = false;
    kit::LoadGeneration loads_;
    QVBoxLayout* outer_ = nullptr;
    QWidget* chrome_ = nullptr;
    QPointer<QScrollArea> scroll_;
    QVBoxLayout* rowsColumn_ = nullptr;
    // The rows made so far (they are made as the list scrolls to them) and
    // the orders they show.
    QList<QWidget*> rows_;
    QList<QJsonObject> rowOrders_;
    QPointer<kit::LazyRows> lazyRows_;
    // Rows taken out of the list until the next answer: an order that comes
    // again unchanged gets its row back instead of a new one.
    QHash<QString, QPair<QJsonObject, QPointer<QWidget>>> spareRows_;
    QPointer<OrdersKanban> kanban_;
    // The pane whose change was followed last.
    QPointer<OrderDetailScreen> followed_;
    QPointer<QWidget> calendar_;
    QPointer<QWidget> watchedSplit_;
    QWidget* filterChips_ = nullptr;
    QPointer<kit::FilterChips> chips_;
    QString chipsFilter_;  // the filter the chips were built for
};

}  // namespace orders
