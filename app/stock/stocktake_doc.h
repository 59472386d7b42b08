#pragma once

// One stocktake as the document screen edits it, free of widgets: loading,
// the runner of actions with its busy flag, counting (through the
// CountQueue: a line's changes are sent one after another, the latest wins,
// and the line is taken from the answer), removing and adding lines,
// scanning (never queued: it follows the stocktake's counts and writes kept
// in the offline queue, or is refused while they cannot be sent), filling,
// blind mode, posting and cancelling (both after the counts still being
// sent, and behind the stocktake's writes waiting in the offline queue).
// Failures come out as notices.

#include "kit/load_generation.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace stock {

// The counts of stocktake lines on their way to the server. The counts of
// one line go one after another; a count asked for while another is under
// way waits, merged into any count still waiting for the line (the later
// fields win). A count ends when the server answered it or when it is kept
// in the offline queue (which sends it later, from disk); while the queue
// holds a write of the stocktake, every later count goes into the queue
// behind it, so the server gets them in the order they were made. It lives
// for the whole program, so closing the screen that made a count never
// drops it.
class CountQueue : public QObject {
    Q_OBJECT
public:
    static CountQueue& instance();

    // Sends body as the line's PATCH after what is already under way for it.
    void send(const QString& stocktakeId, const QString& itemId, const QJsonObject& body);
    // Whether a count of the line (or of any line of the stocktake) is
    // under way or waiting.
    bool sending(const QString& stocktakeId, const QString& itemId) const;
    bool sending(const QString& stocktakeId) const;
    // Waits until no count of the stocktake (or of that one line) is under
    // way or waiting here; false when one of them failed meanwhile. Counts
    // kept in the offline queue are no longer under way.
    QCoro::Task<bool> settled(QString stocktakeId, QString itemId = {});

Q_SIGNALS:
    // The last count of a run of the line was answered (or kept in the
    // offline queue: the answer is marked "_queued").
    void answered(const QString& stocktakeId, const QString& itemId, const QJsonValue& answer);
    // A count was refused (or could not be kept for later); what waited for
    // the line is dropped.
    void failed(const QString& stocktakeId, const QString& itemId, const QString& error);
    // A line's counts have all ended.
    void laneEnded();

private:
    CountQueue() = default;
    QCoro::Task<> runLane(QString stocktakeId, QString itemId, QJsonObject body);
    static QString laneKey(const QString& stocktakeId, const QString& itemId);

    struct Lane {
        QString stocktakeId;
        std::optional<QJsonObject> next;
    };
    QHash<QString, Lane> lanes_;
    QHash<QString, quint64> failures_;  // per stocktake, since the start
};

// A post or cancel of the stocktake waits in the offline queue: until the
// queue has sent it the stocktake is closed for editing, wherever it is shown
// (the document and the list), and neither is sent again or offered.
bool stocktakeClosingWaits(const QString& stocktakeId);

class StocktakeDoc : public QObject {
    Q_OBJECT
public:
    explicit StocktakeDoc(const QString& id, QObject* parent = nullptr);

    const QString& id() const { return id_; }
    const std::optional<QJsonObject>& record() const { return record_; }
    const std::optional<QString>& error() const { return error_; }
    bool busy() const { return busy_; }
    // Loaded and a draft: the only state that can be changed.
    bool draft() const;
    // A post or cancel of the stocktake waits in the offline queue.
    bool closingWaits() const { return stocktakeClosingWaits(id_); }
    // A draft whose post or cancel does not wait in the offline queue: the
    // only state in which lines are counted, scanned, added or removed.
    bool editable() const;
    // The signed-in user is the owner or an admin (blind mode, posting).
    static bool admin();
    bool hideExpected() const;
    bool blind() const;
    QJsonArray lines() const;
    std::optional<QJsonObject> line(const QString& itemId) const;

    // Loads the record; `fresh` asks the server itself, never a kept copy.
    QCoro::Task<> load(bool fresh = false);
    // Runs an action with the busy flag; an API error becomes an error notice.
    QCoro::Task<> run(std::function<QCoro::Task<>()> action);

    // The count dialog's save: only what changed is sent, then a reload.
    QCoro::Task<> saveCount(QString itemId, std::optional<double> counted, bool reasonOffered, QJsonValue reason);
    QCoro::Task<> removeLine(QString itemId);
    // A count set at once: shown now, sent in order per line.
    void setQty(const QString& itemId, std::optional<double> qty);
    // True when the server applied the code (the field may be cleared).
    QCoro::Task<bool> scan(QString code);
    QCoro::Task<> addItem(QString variantId);
    QCoro::Task<> fill(QString mode);
    QCoro::Task<> setBlind(bool on);
    QCoro::Task<> post(bool zeroUncounted);
    QCoro::Task<> cancel();

    // Whether a line's count is still being sent.
    bool sending(const QString& itemId) const { return CountQueue::instance().sending(id_, itemId); }

Q_SIGNALS:
    void changed();
    void notice(const QString& text, bool error);

private:
    // Waits for the stocktake's counts and sends its queued writes first;
    // false when one was refused or the wait ended without them.
    QCoro::Task<bool> sentBefore(QString stocktakeId, bool evenAway);
    // The stocktake's writes waiting in the offline queue changed: reload
    // when some of them were sent.
    void followQueue();
    // Fill and blind mode: a whole record replaces ours; anything else reloads.
    QCoro::Task<> takeOrReload(QJsonValue answer);
    // A record from the server with the counts it does not hold yet laid
    // over it: those still being sent and those in the offline queue.
    QJsonObject withWaitingCounts(QJsonObject record) const;
    void replaceLine(const QString& itemId, const QJsonObject& line);
    QString path() const;

    QString id_;
    std::optional<QJsonObject> record_;
    std::optional<QString> error_;
    bool busy_ = false;
    qsizetype queued_ = 0;  // the stocktake's writes in the offline queue
    kit::LoadGeneration loads_;
};

}  // namespace stock
