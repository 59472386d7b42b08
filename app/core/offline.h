#pragma once

#include "core/offline_rules.h"
#include "core/offline_seam.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QTimer;

namespace core {

// The local response cache and the offline write queue.
//
// Cache: every answer of a cacheable read is one document ("c_" and a hash of
// the request's key text and of the session's organisation and user), listed
// in the index document "api_cache_index" as name -> [savedAt, address,
// organisation id, user id]. Only answers of the signed-in organisation and
// user are ever served.
//
// Queue: writes that got no answer wait in "mutations" (refused ones in
// "mutations_rejected"), each entry recording the organisation and user of
// the session that made it; a flush sends only the entries of the session
// that is signed in, the others wait until that session returns. The local
// ids of records the server created from the queue are kept with the ids it
// gave them in "mutations_adopted", per session, and later reads and writes
// naming a local id go under the server's. The writes of records that the
// server answered, from the queue or made online, are kept a while in
// "mutations_answered", per session: a copy stored before an answer is
// served with it laid over (withAnswered), until a newer copy is read.
//
// Offline::instance() is the process-wide service and installs itself as the
// API client's offline hooks on first use. Tests may construct their own.
class Offline : public QObject, public OfflineHooks {
    Q_OBJECT

public:
    using Owner = offline::Owner;

    static Offline& instance();

    explicit Offline(QObject* parent = nullptr);
    ~Offline() override;

    // ---- Injectable collaborators (tests) ---------------------------------
    // Milliseconds since the epoch; the system clock by default.
    void setClock(std::function<qint64()> nowMs) { now_ = std::move(nowMs); }
    qint64 nowMs() const { return now_(); }
    // The signed-in organisation and user; the session's by default.
    void setOwnerSource(std::function<Owner()> source) { ownerSource_ = std::move(source); }
    Owner owner() const { return ownerSource_(); }
    // Period of the queue's retry timer (20 s).
    void setRetryInterval(int ms);
    // Writes the queue's and the refused list's documents; Disk::write by
    // default (tests have a write wait or fail).
    using DocumentWrite = std::function<QCoro::Task<>(QString name, QJsonValue value)>;
    void setQueueWriter(DocumentWrite write) { writeDocument_ = std::move(write); }

    // ---- State -------------------------------------------------------------
    // Writes waiting to be sent, of every session, in the order they were
    // made (by the numbers they took, those stored without one first).
    const QList<QJsonObject>& queue() const { return queue_; }
    // Writes the server refused, each with "_error".
    const QList<QJsonObject>& rejected() const { return rejected_; }
    // The queue entries of the signed-in session (the ones a flush sends).
    QList<QJsonObject> ownQueue() const;
    // The refused writes of the signed-in session (the ones it may see,
    // retry and dismiss).
    QList<QJsonObject> ownRejected() const;
    bool reachable() const { return reachable_; }
    bool warming() const { return warming_; }
    std::optional<qint64> lastWarmUp() const { return lastWarmUp_; }
    bool retryTimerActive() const;
    bool flushing() const { return flushing_; }
    // The in-memory cache index: document name -> [savedAt, address, org, user].
    const QHash<QString, QJsonArray>& index() const { return index_; }

    // ---- Loading and the cache --------------------------------------------
    // Reads the queue, the rejected list and the cache index once per
    // instance; every caller gets that one load.
    QCoro::Task<> load();
    // The document name of an address (owner-less form).
    static QString keyOf(const QString& address) { return offline::keyOf(address); }
    // The document name of an address for the signed-in session.
    QString docOf(const QString& address) const { return offline::keyOf(address, owner()); }
    static std::optional<QJsonArray> rowsOf(const QJsonValue& data) { return offline::rowsOf(data); }
    QCoro::Task<> clearCache();

    // ---- Queue -------------------------------------------------------------
    // Starts a flush, or joins the one running; completes when it ends.
    QCoro::Task<> flush();
    // Act on a refused write of the signed-in session; another session's
    // entry is left alone.
    QCoro::Task<> retryRejected(QString id);
    QCoro::Task<> dismissRejected(QString id);
    // Keeps back the writes for which holds is true, while context lives:
    // a flush sends the others and leaves those in their places.
    void holdWrites(QObject* context, std::function<bool(const QJsonObject&)> holds);
    // A record created elsewhere under a local id got the server's id: the
    // queued and refused writes under the local id go under the server's.
    QCoro::Task<> adoptServerId(QString localId, QString serverId);
    // The record made elsewhere under a local id was refused: the session's
    // queued writes under that id are refused with it, each kept with the
    // reason for the user to retry or dismiss.
    QCoro::Task<> refuseUnder(QString localId, QString reason);
    // The record made elsewhere under a local id is sent again: the
    // session's writes refused with it go back into the queue, each where
    // its number puts it.
    QCoro::Task<> retryUnder(QString localId);

    // ---- Warm-up -----------------------------------------------------------
    // Fills the cache while the server can be reached; returns at once when a
    // warm-up of the same session runs, nobody is signed in, or the session's
    // last complete one ended less than 300 s ago. A run stops when the
    // session changes (the token, the organisation or the user).
    QCoro::Task<> warmUp(bool isFlowerShop, QString locationId);
    // The requests of the warm-up's first pass, in order (tests, the warm-up).
    struct WarmRequest {
        QString path;
        QList<QPair<QString, QString>> query;  // in the order they are written
    };
    static QList<WarmRequest> firstPass(const QDateTime& now, bool isFlowerShop, const QString& locationId);
    static const QStringList& referenceLists();

    // ---- The API client's hooks ---------------------------------------------
    bool cacheable(const QString& path) const override { return offline::cacheable(path); }
    QCoro::Task<std::optional<CachedAnswer>> peek(QString address) override;
    QCoro::Task<void> remember(QString address, QJsonValue answer, qint64 sentAt) override;
    QCoro::Task<void> confirm(QString address, qint64 sentAt) override;
    // The same, as of now on the service's clock.
    QCoro::Task<void> remember(QString address, QJsonValue answer)
    {
        return remember(std::move(address), std::move(answer), nowMs());
    }
    QCoro::Task<void> confirm(QString address) { return confirm(std::move(address), nowMs()); }
    QJsonValue overlay(const QString& path, const QJsonValue& data) const override;
    bool mayOverlay(const QString& path) const override;
    QCoro::Task<std::optional<QJsonValue>> recall(QString address) override;
    QJsonValue withAnswered(const QString& address, const QJsonValue& copy, qint64 savedAt) const override;
    QCoro::Task<void> answered(QString method, QString path, QJsonValue body, QJsonValue answer,
                               qint64 answeredAt) override;
    bool queueable(const QString& path) const override { return offline::queueable(path); }
    QCoro::Task<QJsonValue> enqueue(QString method, QString path, QJsonValue body, QString key) override;
    QCoro::Task<QJsonValue> enqueueUpload(QString path, QByteArray bytes, QString fileName, QString key) override;
    QCoro::Task<QJsonValue> enqueueNumbered(QString method, QString path, QJsonValue body, QString key,
                                            qint64 seq) override;
    QCoro::Task<QJsonValue> enqueueUploadNumbered(QString path, QByteArray bytes, QString fileName, QString key,
                                                  qint64 seq) override;
    bool queuesFirst(const QString& method, const QString& path, const QJsonValue& body, qint64 seq) const override;
    QString underServerIds(const QString& path, QJsonValue* body = nullptr) const override;
    bool awaitsCreation(const QString& path) const override;
    void markReachable(bool reached) override;

Q_SIGNALS:
    // The queue, the rejected list or the reachability changed.
    void changed();
    // The server answers again after it could not be reached.
    void regained();
    // A flush run ended (internal: joins waiting callers).
    void flushEnded();
    void loadEnded();

private:
    enum class LoadState { NotLoaded, Loading, Loaded };

    QCoro::Task<> doLoad();
    QCoro::Task<> run();
    void startRetryTimer();
    void stopRetryTimer();
    // Starts a flush that nobody awaits; its failure is kept from the caller.
    void flushDetached();
    // A write whose request was open was answered, refused or queued: the
    // queued writes of its record that waited for it are sent.
    void openWriteLeft();
    QCoro::Task<> writeQueue();
    QCoro::Task<> writeRejected();
    QCoro::Task<> writeList(QString name, QList<QJsonObject> list);
    QCoro::Task<> writeIndex();
    // Keeps the server's id of a record created under a local id (for the
    // session signed in) in "mutations_adopted", before the queue goes on
    // without its creation.
    // `path`: where the queue created it (a list's path), when it did; the
    // moment is kept with it, so that lists read before it was sent show it
    // while the server is away.
    // `who`: the session that queued the creation.
    QCoro::Task<> keepAdopted(QString localId, QString serverId, Owner who, QString path = {});
    // The server's answer to a creation the queue sent, kept as the copy of
    // the record's own path (the list's path and the server's id) for the
    // session that queued it.
    QCoro::Task<> keepCreated(QString path, QString serverId, QJsonValue answer, Owner who);
    // remember() for a given session.
    QCoro::Task<void> rememberFor(QString address, QJsonValue answer, qint64 sentAt, Owner who);
    // Keeps a write of a record that the server answered at `at` for the
    // session that made it (in memory at once, then on the disk).
    void keepAnswered(const QString& method, const QString& path, const QJsonValue& body, const QJsonValue& answer,
                      qint64 at, const Owner& who);
    // The savedAt of the session's stored copy of a document; when its
    // index entry is missing, the time of the latest answered write that
    // the service found stored when it loaded.
    qint64 savedAtOfCopy(const QString& name) const;
    // Whether the stored copy's time in the index is older than a write
    // answered since: a newer copy's time then goes to the disk at once,
    // else after a restart that answer would be laid over the newer copy.
    bool replacesTimeBeforeAnswer(const QString& name) const;
    // The full read address of a record under a list's path.
    QString recordAddress(const QString& listPath, const QString& id) const;
    // A list answered from kept copies, with the records the queue created
    // under its path after the copy was saved (at savedAt) put in front, as
    // their creations stood while queued; any other answer as it is.
    QCoro::Task<QJsonValue> withCreatedHere(QString address, QJsonValue answer, qint64 savedAt);
    bool ownedBy(const QJsonObject& entry, const Owner& who) const;
    bool held(const QJsonObject& entry) const;
    // The index entries of a full address path for the session, newest first.
    QList<QPair<QString, qint64>> cachedFor(const QString& fullPath) const;
    QString basePath() const;
    std::optional<QJsonValue> localRow(const QString& path) const;
    QCoro::Task<std::optional<QJsonValue>> fromSiblings(QString address);
    QCoro::Task<std::optional<QJsonValue>> fromParentList(QString address);
    QCoro::Task<> runWarmUp(bool isFlowerShop, QString locationId, quint64 serial);
    // The token and owner a warm-up works for.
    QString warmKey() const;

    std::function<qint64()> now_;
    std::function<Owner()> ownerSource_;
    DocumentWrite writeDocument_;
    QList<QJsonObject> queue_;
    QList<QJsonObject> rejected_;
    // The local ids the queue swapped for the server's ids, oldest first,
    // each with the session it belongs to.
    QList<QJsonObject> adopted_;
    // The writes of records the server answered, oldest first, each with
    // its session and when the answer came ("at", ms since the epoch, on
    // the clock of a copy's savedAt).
    QList<QJsonObject> answered_;
    qint64 answeredBeforeStart_ = 0;
    QHash<QString, QJsonArray> index_;
    LoadState loadState_ = LoadState::NotLoaded;
    bool flushing_ = false;
    // A queued write waits for an earlier write of its record whose request
    // is open (cleared by the flush that the end of such a request starts).
    bool waitsOnOpen_ = false;
    bool warming_ = false;
    quint64 warmSerial_ = 0;     // the latest warm-up run
    QString warmingKey_;         // the session of the run under way
    std::optional<qint64> lastWarmUp_;
    QString lastWarmUpKey_;      // the session whose warm-up ended at lastWarmUp_
    qint64 lastIndexWrite_ = 0;
    // Answers are made into text on a worker: the last one asked for a name
    // is the one written, and none from before the cache was emptied.
    quint64 remembered_ = 0;
    QHash<QString, quint64> latestRemember_;
    quint64 cacheEpoch_ = 0;
    // The copies read last, as read: a screen made again asks for the same
    // answers, and reading a large one from the disk again held the window.
    // A copy counts only while the folder and its index entry's time are
    // the ones it was read under; a newer answer stored takes it out, and a
    // read that a store or a drop overtook is not kept (cacheWrites_ counts
    // them). As many as a visit of every tab asks are kept (an analytics
    // visit alone asks for dozens), within a budget of stored text; one not
    // asked for a while is let go.
    struct ReadCopy {
        QString folder;
        qint64 savedAt = 0;
        QJsonValue body;
        quint64 used = 0;
        qint64 usedAt = 0;
        qint64 bytes = 0;
    };
    static constexpr qsizetype kReadCopies = 256;
    static constexpr qint64 kReadCopyBytes = 64ll * 1024 * 1024;
    static constexpr qint64 kReadCopyIdleMs = 5 * 60 * 1000;
    QHash<QString, ReadCopy> readCopies_;
    qint64 readCopyBytes_ = 0;
    quint64 readUse_ = 0;
    quint64 cacheWrites_ = 0;
    void keepReadCopy(const QString& name, const QString& folder, qint64 savedAt, const QJsonValue& body, qint64 bytes);
    void dropReadCopy(const QString& name);
    void dropReadCopies();
    void dropIdleCopies(qint64 now);
    QPointer<QObject> holdContext_;
    std::function<bool(const QJsonObject&)> holds_;
    QTimer* retryTimer_ = nullptr;
    int retryIntervalMs_ = 20000;
    bool reachable_ = true;
};

}  // namespace core
