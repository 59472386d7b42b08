/*
 * Supplies the pass-through behaviour behind the API client's offline calls and holds the one
 * process-wide pointer that selects which hooks answer them. Callers go through offlineHooks(),
 * which yields the installed object or a static fallback. Overrides replace single steps, and
 * whatever they leave alone keeps the neutral result given here.
 */
#include "offline_seam.h"

#include <QJsonObject>

namespace core {

OfflineHooks::~OfflineHooks() = default;

bool OfflineHooks::cacheable(const QString&) const { return false; }

QCoro::Task<std::optional<CachedAnswer>> OfflineHooks::peek(QString)
{
    co_return std::nullopt;
}

QCoro::Task<void> OfflineHooks::remember(QString, QJsonValue, qint64) { co_return; }
QCoro::Task<void> OfflineHooks::confirm(QString, qint64) { co_return; }

QJsonValue OfflineHooks::overlay(const QString&, const QJsonValue& data) const { return data; }

bool OfflineHooks::mayOverlay(const QString&) const { return true; }

QCoro::Task<std::optional<QJsonValue>> OfflineHooks::recall(QString)
{
    co_return std::nullopt;
}

QJsonValue OfflineHooks::withAnswered(const QString&, const QJsonValue& copy, qint64) const { return copy; }

QCoro::Task<void> OfflineHooks::answered(QString, QString, QJsonValue, QJsonValue, qint64) { co_return; }

bool OfflineHooks::queueable(const QString&) const { return false; }

QCoro::Task<QJsonValue> OfflineHooks::enqueue(QString, QString, QJsonValue body, QString)
{
    // Never reached while queueable() is false; answers like a queued write.
    QJsonObject out = body.toObject();
    // toObject() gives an empty object for a body that is not one, so a list or null body yields
    // just {"_queued": true}, while {"note": "x"} keeps its field beside the mark.
    out.insert(QStringLiteral("_queued"), true);
    co_return out;
}

QCoro::Task<QJsonValue> OfflineHooks::enqueueUpload(QString, QByteArray, QString, QString)
{
    co_return QJsonObject{{QStringLiteral("_queued"), true}};
}

QCoro::Task<QJsonValue> OfflineHooks::enqueueNumbered(QString method, QString path, QJsonValue body, QString key, qint64)
{
    // Drops the number and calls the virtual enqueue(), so hooks that override only that one still
    // receive numbered writes.
    co_return co_await enqueue(std::move(method), std::move(path), std::move(body), std::move(key));
}

QCoro::Task<QJsonValue> OfflineHooks::enqueueUploadNumbered(QString path, QByteArray bytes, QString fileName, QString key,
                                                            qint64)
{
    co_return co_await enqueueUpload(std::move(path), std::move(bytes), std::move(fileName), std::move(key));
}

bool OfflineHooks::queuesFirst(const QString&, const QString&, const QJsonValue&, qint64) const { return false; }

// The body pointer is never dereferenced here, so its nullptr default is fine and a given body
// stays untouched.
QString OfflineHooks::underServerIds(const QString& path, QJsonValue*) const { return path; }

bool OfflineHooks::awaitsCreation(const QString&) const { return false; }

void OfflineHooks::markReachable(bool) {}

namespace {
OfflineHooks* installed = nullptr;
}

namespace {
// Nothing installed: answers pass through unchanged.
struct NoOfflineHooks final : OfflineHooks {
    // The inherited overlay() returns its data unchanged, so readers lose nothing by skipping it.
    bool mayOverlay(const QString&) const override { return false; }
};
}  // namespace

OfflineHooks& offlineHooks()
{
    static NoOfflineHooks fallback;
    // Chosen anew on each call: a reference kept from before an install still points to the
    // earlier hooks.
    return installed ? *installed : fallback;
}

void installOfflineHooks(OfflineHooks* hooks) { installed = hooks; }

}  // namespace core
