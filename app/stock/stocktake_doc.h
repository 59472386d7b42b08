#pragma once

// One stocktake as the document screen edits it, free of widgets: loading,
// the runner of actions with its busy flag, counting (through the
// CountQueue: a line's changes are sent one after another, the latest wins,
// and the line is taken from the answer), removing and adding lines,
// scanning (never queued), filling, blind mode, posting and cancelling
// (both after the counts still being sent). Failures come out as notices.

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
// fields win). A count that got no answer and waits in the offline queue is
// still under way until the queue has sent it. It lives for the whole
// program, so closing the screen that made a count never drops it.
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
    // way or waiting; false when one of them failed meanwhile.
    QCoro::Task<bool> settled(QString stocktakeId, QString itemId = {});

Q_SIGNALS:
    // The last count of a run of the line was answered.
    void answered(const QString& stocktakeId, const QString& itemId, const QJsonValue& answer);
    // A count was refused or got no answer; what waited for the line is dropped.
    void failed(const QString& stocktakeId, const QString& itemId, const QString& error);
    // A line's counts have all ended.
    void laneEnded();

private:
    CountQueue() = default;
    QCoro::Task<> runLane(QString stocktakeId, QString itemId, QJsonObject body);
    // Waits while the offline queue holds the count with this key; the
    // server's message when the queue's attempt was refused.
    static QCoro::Task<std::optional<QString>> sentFromQueue(QString countKey);
    static QString laneKey(const QString& stocktakeId, const QString& itemId);

    struct Lane {
        QString stocktakeId;
        std::optional<QJsonObject> next;
    };
    QHash<QString, Lane> lanes_;
    QHash<QString, quint64> failures_;  // per stocktake, since the start
};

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
    // The signed-in user is the owner or an admin (blind mode, posting).
    static bool admin();
    bool hideExpected() const;
    bool blind() const;
    QJsonArray lines() const;
    std::optional<QJsonObject> line(const QString& itemId) const;

    QCoro::Task<> load();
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
    // Fill and blind mode: a whole record replaces ours; anything else reloads.
    QCoro::Task<> takeOrReload(QJsonValue answer);
    void replaceLine(const QString& itemId, const QJsonObject& line);
    QString path() const;

    QString id_;
    std::optional<QJsonObject> record_;
    std::optional<QString> error_;
    bool busy_ = false;
    kit::LoadGeneration loads_;
};

}  // namespace stock
