#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "kit/load_generation.h"
#include "sales/shifts_actions.h"

#include <optional>

class QScrollArea;
class QStackedLayout;

namespace core {
class Store;
}

namespace sales {

class ShiftsList;
class ShiftsPc;

// The "shifts" tab: the shifts of the current location, page by page. A
// narrow window shows the list itself (more pages load near its end); a
// window at least 1000 wide shows the desktop page over the same list. A row
// opens the shift's detail. F5 or the refresh button load the first page again.
class ShiftsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ShiftsScreen(core::Store* store = nullptr, QWidget* parent = nullptr);

    ShiftsList* list() const { return list_; }
    bool wide() const { return wide_; }
    ShiftsPc* desktop() const { return pc_; }
    QScrollArea* narrowList() const { return scroll_; }
    // Opens the detail of a shift.
    void openShift(const QString& id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void placeLayout();
    void rebuildNarrow();
    void scrolled();

    core::Store* store_;
    ShiftsList* list_;
    QStackedLayout* stack_ = nullptr;
    QWidget* narrow_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    ShiftsPc* pc_ = nullptr;
    OutboxFollower outbox_;
    bool wide_ = false;
    bool narrowStale_ = false;
    // The shift opened here that the narrow list shows first, or empty.
    QString narrowOpenedHere_;
};

// The desktop page of the shifts tab: the chip tabs "sk_shifts" (the open
// shift's card with its figures and actions, or the button that opens one,
// above the history table) and "expenses" (the open shift's cash taken out).
// It shows the list the shifts screen loaded and reloads it after each action.
class ShiftsPc : public QWidget {
    Q_OBJECT
public:
    ShiftsPc(ShiftsList* list, core::Store* store, QWidget* parent = nullptr);

    int tab() const { return tab_; }
    void setTab(int tab);
    bool busy() const { return busy_; }
    // An opening or closing waits in the store's outbox: the card shows it
    // as pending and offers no opening, and neither closing nor taking cash
    // out unless it shows the shift opened here (shiftActionsOffered).
    bool pending() const;
    // The pending state the page shows.
    bool shownPending() const { return shownPending_; }
    const std::optional<QJsonObject>& detail() const { return detail_; }
    // The shift the card shows: the detail when it is the open shift's, else
    // the open shift's row of the list, else the store's current shift when
    // it was opened here and its opening waits (the server does not list it
    // yet), with the cash that waits in the queues laid over; none when no
    // shift is open.
    std::optional<QJsonObject> cardShift() const;
    // The id of the shift opened here that the card shows for want of an
    // open shift in the list; empty when there is none.
    QString openedHereId() const;
    // The one the page shows.
    const QString& shownOpenedHere() const { return shownOpenedHere_; }

    // The actions of the card, each asking first.
    QCoro::Task<> openShift();
    QCoro::Task<> takeOut();
    QCoro::Task<> closeShift();
    QCoro::Task<> loadDetail(QString id);
    // The list's first page and then the open shift's detail, loaded again.
    QCoro::Task<> reload();

    void rebuild();

Q_SIGNALS:
    void shiftTapped(const QString& id);

private:
    QWidget* shiftsTab();
    QWidget* expensesTab();
    QWidget* currentCard();
    // The open shift's card made again (its detail came).
    void replaceCurrentCard();
    QWidget* historyTable();
    // Runs an action with the busy flag set, then reloads the list and the
    // open shift's detail; an error is shown instead of reloading.
    QCoro::Task<> run(std::function<QCoro::Task<>()> action);

    ShiftsList* list_;
    core::Store* store_;
    int tab_ = 0;
    std::optional<QJsonObject> detail_;
    QString detailId_;
    kit::LoadGeneration detailLoads_;
    bool busy_ = false;
    bool shownPending_ = false;
    QString shownOpenedHere_;
    // One key per answer of the take-out and close dialogs.
    IntentKey takeOutKey_;
    IntentKey closeKey_;
    QueuedCashFollower queued_;
    QWidget* body_ = nullptr;
};

}  // namespace sales
