#pragma once

#include "kit/button.h"
#include "kit/load_generation.h"
#include "sales/shifts_actions.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace core {
class Store;
}
namespace kit {
class KitButton;
}  // namespace kit
namespace shell {
class ShellAppBar;
}  // namespace shell

namespace sales {

// One cash-register shift: when and by whom it was opened and closed, its
// cash figures and their difference, its sales, cash taken out and supplier
// payments; an open shift can be closed with the counted cash or charged
// with cash taken out. One layout for every width. F5 or the refresh button
// load it again.
class ShiftScreen : public QWidget {
    Q_OBJECT
public:
    explicit ShiftScreen(const QString& shiftId, core::Store* store = nullptr, QWidget* parent = nullptr);

    QString shiftId() const { return id_; }
    // The server's record as loaded (without what waits in the offline queue).
    const std::optional<QJsonObject>& record() const { return record_; }
    bool busy() const { return busy_; }
    // An opening or closing of the store waits in its outbox: the shift is
    // marked as pending and neither closing nor taking cash out is offered
    // until it was sent (then the shift loads again), unless it is the
    // store's current shift opened here, whose opening waits: that one is
    // read from the outbox and closed behind its opening.
    bool pending() const;

    // Loads the shift; only the latest load started applies its answer.
    QCoro::Task<> load();
    // Asks for the counted cash (0 allowed) and closes the shift.
    QCoro::Task<> closeShift();
    // Asks for the cash taken out and what for, and records it.
    QCoro::Task<> takeOut();

    shell::ShellAppBar* appBar() const { return bar_; }
    kit::KitButton* closeButton() const { return close_; }
    kit::KitButton* takeOutButton() const { return takeOut_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    void setBusy(bool busy);

    QString id_;
    core::Store* store_;
    std::optional<QJsonObject> record_;
    std::optional<QString> error_;
    bool busy_ = false;
    bool shownPending_ = false;
    OutboxFollower outbox_;
    QueuedCashFollower queued_;
    kit::LoadGeneration loads_;
    // One key per answer of the close and take-out dialogs.
    IntentKey closeKey_;
    IntentKey takeOutKey_;
    shell::ShellAppBar* bar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QPointer<kit::KitButton> close_;
    QPointer<kit::KitButton> takeOut_;
};

}  // namespace sales
