/*
 * Replaces the offline layer with in-memory maps that a test fills beforehand and lists it reads
 * afterwards. Reads are answered from the maps by exact address, while writes get a made-up queued
 * answer and nothing is sent or kept on disk. The logs only grow, so a test that needs clean ones
 * takes a new object.
 */
#pragma once

#include "core/offline_seam.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <functional>

// Offline hooks for the API client's tests: a scripted cache and queue that
// record what the client asks of them.
class RecordingOfflineHooks : public core::OfflineHooks {
public:
    struct Enqueued {
        QString method, path;
        QJsonValue body;
        QString key;
    };
    struct Upload {
        QString path;
        QByteArray bytes;
        QString fileName, key;
    };

    // Paths starting with one of these are neither cached nor queued.
    QStringList neverPrefixes{QStringLiteral("/auth"), QStringLiteral("/ai/")};
    QHash<QString, core::CachedAnswer> cache;     // address → stored copy (peek)
    QHash<QString, QJsonValue> recalls;           // address → offline answer
    std::function<QJsonValue(const QString&, const QJsonValue&)> overlayFn;  // identity when unset

    QStringList peeked;
    QList<QPair<QString, QJsonValue>> remembered;
    QStringList recalled;
    QList<Enqueued> enqueued;
    QList<Upload> uploads;
    QList<bool> reachability;
    int overlays = 0;

    bool cacheable(const QString& path) const override { return !isNever(path); }
    bool queueable(const QString& path) const override { return !isNever(path); }

    QCoro::Task<std::optional<core::CachedAnswer>> peek(QString address) override
    {
        peeked << address;
        // Tested with contains() because value() alone would turn a missing address into a
        // default-constructed copy instead of nullopt.
        if (cache.contains(address)) co_return cache.value(address);
        co_return std::nullopt;
    }
    QCoro::Task<void> remember(QString address, QJsonValue answer) override
    {
        remembered << qMakePair(address, answer);
        co_return;
    }
    QJsonValue overlay(const QString& path, const QJsonValue& data) const override
    {
        ++const_cast<RecordingOfflineHooks*>(this)->overlays;
        // Counted above even when overlayFn is unset and the data passes through unchanged.
        return overlayFn ? overlayFn(path, data) : data;
    }
    QCoro::Task<std::optional<QJsonValue>> recall(QString address) override
    {
        recalled << address;
        // A seeded JSON null still counts as an answer; only an address absent from the map gives
        // nullopt.
        if (recalls.contains(address)) co_return recalls.value(address);
        co_return std::nullopt;
    }
    QCoro::Task<QJsonValue> enqueue(QString method, QString path, QJsonValue body, QString key) override
    {
        enqueued << Enqueued{method, path, body, key};
        QJsonObject out = body.toObject();
        // Replaces any id already in the body: key "k7" gives "local-k7". A PATCH or DELETE keeps
        // the body's own id, if it has one.
        if (method == QLatin1String("POST")) out.insert(QStringLiteral("id"), QStringLiteral("local-") + key);
        out.insert(QStringLiteral("_queued"), true);
        co_return out;
    }
    QCoro::Task<QJsonValue> enqueueUpload(QString path, QByteArray bytes, QString fileName, QString key) override
    {
        uploads << Upload{path, bytes, fileName, key};
        co_return QJsonObject{{QStringLiteral("_queued"), true}};
    }
    void markReachable(bool reached) override { reachability << reached; }

private:
    // Plain, case-sensitive prefix match: "/ai/chat" matches "/ai/" but "/ai" does not. With an
    // empty list every path is cacheable and queueable.
    bool isNever(const QString& path) const
    {
        for (const QString& prefix : neverPrefixes)
            if (path.startsWith(prefix)) return true;
        return false;
    }
};
