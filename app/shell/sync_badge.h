#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

class QVBoxLayout;

namespace shell {

// What the sync badge shows for the state of the store and the write queue.
struct SyncBadgeState {
    enum class Kind { hidden, spinner, chip };
    Kind kind = Kind::hidden;
    QString label;          // the chip's text
    char32_t icon = 0;      // the chip's icon: online or offline
    bool opensRejected = false;  // a tap opens the rejected writes (else syncs)
};

// online: the store and the write queue both reach the server; queued: the
// sales outbox and the queued writes; rejected: writes the server refused.
SyncBadgeState syncBadgeState(bool online, int queued, int rejected, bool syncing);

// The small status control of the header: nothing while all is sent, a
// spinner while the store syncs, else a chip with the offline, queued and
// refused counts. A tap syncs now, or opens the refused writes.
class SyncBadge : public QAbstractButton {
    Q_OBJECT
public:
    explicit SyncBadge(QWidget* parent = nullptr);
    const SyncBadgeState& state() const { return state_; }

    QSize sizeHint() const override;
    // A chip short of room puts its parts on two lines (growing to 40 high),
    // and cuts a line with an ellipsis (the tooltip has the whole text)
    // only when that is not enough.
    QSize minimumSizeHint() const override;
    // The chip's text as shown at its width.
    QStringList shownLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void followWidth();
    void onTap();

    SyncBadgeState state_;
    QWidget* spinner_ = nullptr;
};

// The dialog of the writes the server refused: one row per write with send
// again and drop; it follows the write queue while open.
QCoro::Task<> showRejected(QWidget* context);

class RejectedWritesDialog : public QWidget {
    Q_OBJECT
public:
    explicit RejectedWritesDialog(QWidget* parent = nullptr);
    // The rows shown now: each has the buttons "retry" and "drop" as children.
    QList<QWidget*> rows() const { return rows_; }
    QAbstractButton* cancelButton() const { return cancel_; }

private:
    void rebuild();

    QVBoxLayout* list_ = nullptr;
    QList<QWidget*> rows_;
    QAbstractButton* cancel_ = nullptr;
};

}  // namespace shell
