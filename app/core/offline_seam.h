#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace core {

// A cached answer and the moment it was stored (ms since the epoch).
struct CachedAnswer {
    QJsonValue body;
    qint64 savedAt = 0;
};

// What the API client asks of the offline service (response cache, write
// queue, offline answers). `address` is the full request address text
// (scheme, host, path and query, percent-encoded); `path` is the path as the
// caller gave it, relative to the base address.
//
// The defaults do nothing: nothing is cacheable or queueable, there is never
// a cached copy, and answers pass through unchanged. The offline service
// installs itself with installOfflineHooks().
class OfflineHooks {
public:
    virtual ~OfflineHooks();

    virtual bool cacheable(const QString& path) const;
    virtual QCoro::Task<std::optional<CachedAnswer>> peek(QString address);
    // Stores the answer to a request sent at `sentAt` (ms since the epoch),
    // which becomes its savedAt: an answer holds what the server had when it
    // was asked, so a read that went out before a write never counts as
    // newer than that write, however late its answer comes.
    virtual QCoro::Task<void> remember(QString address, QJsonValue answer, qint64 sentAt);
    // The server answered a request sent at `sentAt` with what peek() gave:
    // the stored copy stays and counts as saved at `sentAt`.
    virtual QCoro::Task<void> confirm(QString address, qint64 sentAt);
    virtual QJsonValue overlay(const QString& path, const QJsonValue& data) const;
    // Whether overlay() may change an answer of the path. True unless the
    // hooks know better: a reader that skips overlay() on false (to keep
    // an answer as text) then stays right with any hooks.
    virtual bool mayOverlay(const QString& path) const;
    virtual QCoro::Task<std::optional<QJsonValue>> recall(QString address);
    // A stored copy of `address`, saved at `savedAt` (what peek() gave), as
    // the writes this till made that the server answered after it was saved
    // left it. The copy as it is by default.
    virtual QJsonValue withAnswered(const QString& address, const QJsonValue& copy, qint64 savedAt) const;
    // The server answered a write (`path` relative to the base address) at
    // `answeredAt` (ms since the epoch): stored copies saved before that
    // show it until a newer copy is read. Nothing by default.
    virtual QCoro::Task<void> answered(QString method, QString path, QJsonValue body, QJsonValue answer,
                                       qint64 answeredAt);

    virtual bool queueable(const QString& path) const;
    // The provisional answer of a queued write.
    virtual QCoro::Task<QJsonValue> enqueue(QString method, QString path, QJsonValue body, QString key);
    // {"_queued": true} once the upload is stored.
    virtual QCoro::Task<QJsonValue> enqueueUpload(QString path, QByteArray bytes, QString fileName, QString key);
    // The same for a write that took its number (WriteSequence) when it was
    // asked for, before it waited for its answer; by default as above.
    virtual QCoro::Task<QJsonValue> enqueueNumbered(QString method, QString path, QJsonValue body, QString key, qint64 seq);
    virtual QCoro::Task<QJsonValue> enqueueUploadNumbered(QString path, QByteArray bytes, QString fileName, QString key,
                                                          qint64 seq);
    // Whether a write about to go out is to be queued at once, behind
    // writes that wait: it names a record that a queued write creates, a
    // write of its record made before it is queued or its request still
    // open, or it moves a drawer's cash while an earlier shift change or
    // drawer write waits. False by default.
    virtual bool queuesFirst(const QString& method, const QString& path, const QJsonValue& body, qint64 seq) const;

    // A path (and a write's body) with every local id that the queue
    // swapped for the server's id once its record was created under the
    // server's id: a screen that still shows the temporary id reads and
    // changes the record under its one name. As given by default.
    virtual QString underServerIds(const QString& path, QJsonValue* body = nullptr) const;
    // Whether the path names a record made here whose creation still waits
    // in the queue: the server does not know it yet, so a read of it is
    // answered from what was queued (recall), never asked of the server.
    // False by default.
    virtual bool awaitsCreation(const QString& path) const;

    // Whether the last request reached the server.
    virtual void markReachable(bool reached);
};

// The hooks in use; the do-nothing default until something is installed.
OfflineHooks& offlineHooks();
// Installs hooks (not owned; they must outlive their use). nullptr restores
// the default.
void installOfflineHooks(OfflineHooks* hooks);

}  // namespace core
