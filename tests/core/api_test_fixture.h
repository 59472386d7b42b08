/*
 * Stands in for the offline layer behind the API client and ties it to a fake HTTP server. Tests
 * seed the hooks' maps and flags; calls from the client are answered from them and logged in lists
 * the test then inspects. The client is one process-wide object, so the fixture's reset() has to
 * run before a test touches it and tearDown() after, or settings and the hooks pointer carry over
 * into the next test.
 */
#pragma once

#include "core/api_client.h"
#include "core/offline_seam.h"
#include "fake_api_server.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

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
    bool noQueuedWrites = false;  // mayOverlay() is false for every path

    QStringList peeked;
    QList<QPair<QString, QJsonValue>> remembered;
    QStringList confirmed;
    QStringList recalled;
    QList<Enqueued> enqueued;
    QList<Upload> uploads;
    QList<bool> reachability;
    int overlays = 0;

    bool cacheable(const QString& path) const override { return !isNever(path); }
    bool queueable(const QString& path) const override { return !isNever(path); }

    // QCoro tasks start running when called, so the address is logged even if the caller never
    // awaits the result. An address without a seeded copy gives nullopt.
    QCoro::Task<std::optional<core::CachedAnswer>> peek(QString address) override
    {
        peeked << address;
        if (cache.contains(address)) co_return cache.value(address);
        co_return std::nullopt;
    }
    // The time argument is not recorded, so a test can check what was stored but not as of when.
    QCoro::Task<void> remember(QString address, QJsonValue answer, qint64) override
    {
        remembered << qMakePair(address, answer);
        co_return;
    }
    QCoro::Task<void> confirm(QString address, qint64) override
    {
        confirmed << address;
        co_return;
    }
    bool mayOverlay(const QString&) const override { return !noQueuedWrites; }
    QJsonValue overlay(const QString& path, const QJsonValue& data) const override
    {
        // The interface makes this method const, yet the call must be counted; the cast is valid
        // as long as the hooks object itself is not declared const.
        ++const_cast<RecordingOfflineHooks*>(this)->overlays;
        return overlayFn ? overlayFn(path, data) : data;
    }
    QCoro::Task<std::optional<QJsonValue>> recall(QString address) override
    {
        recalled << address;
        if (recalls.contains(address)) co_return recalls.value(address);
        co_return std::nullopt;
    }
    QCoro::Task<QJsonValue> enqueue(QString method, QString path, QJsonValue body, QString key) override
    {
        enqueued << Enqueued{method, path, body, key};
        // A body that is not an object becomes an empty one. POST {"a":1} with key "k1" returns
        // {"a":1,"id":"local-k1","_queued":true}; other methods get no new id.
        QJsonObject out = body.toObject();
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
    bool isNever(const QString& path) const
    {
        for (const QString& prefix : neverPrefixes)
            if (path.startsWith(prefix)) return true;
        return false;
    }
};

// Lets a FakeReply travel in a QVariant, as test data columns need; the macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(testsupport::FakeReply)

// The fake server and recording hooks, with the single client pointed at the
// server before every test function.
struct ApiTestFixture {
    testsupport::FakeApiServer server;
    std::unique_ptr<RecordingOfflineHooks> hooks;

    core::Api& api() const { return core::Api::instance(); }
    QString address(const QString& pathAndQuery) const { return server.baseUrl() + pathAndQuery; }

    // Takes its base address from the server, so the server must already be listening; nothing
    // here starts it.
    void reset(const QString& token)
    {
        server.clearRoutes();
        server.clearLog();
        hooks = std::make_unique<RecordingOfflineHooks>();
        core::installOfflineHooks(hooks.get());
        api().setBaseUrl(server.baseUrl());
        api().setToken(token);
        api().setLang(QStringLiteral("ru"));
        api().setTimeLimitScale(1.0);
    }
    void tearDown()
    {
        // Uninstalled before being freed, because the client side was given only a raw pointer.
        core::installOfflineHooks(nullptr);
        hooks.reset();
    }
};
