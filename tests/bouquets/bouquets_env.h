#pragma once

// A signed-in flower shop against the fake API server over real HTTP, for
// the bouquets' models and screens.

#include "core/api_client.h"
#include "core/offline_seam.h"
#include "core/session.h"
#include "core/store.h"

#include "fake_api_server.h"
#include "fake_platform.h"
#include "run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace bouquetstest {

using testsupport::FakeReply;
using testsupport::runTask;

inline QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }
inline QJsonArray arr(const char* json) { return QJsonDocument::fromJson(json).array(); }

// Writes that get no answer are queued: they answer {"_queued": true} (a
// creation also a local id), as the offline queue does.
struct QueueingHooks : core::OfflineHooks {
    QStringList queued;
    bool queueable(const QString&) const override { return true; }
    QCoro::Task<QJsonValue> enqueue(QString method, QString path, QJsonValue body, QString) override
    {
        queued << method + QLatin1Char(' ') + path;
        QJsonObject answer = method == QLatin1String("DELETE") ? QJsonObject() : body.toObject();
        answer.insert(QStringLiteral("_queued"), true);
        if (method == QLatin1String("POST")) answer.insert(QStringLiteral("id"), QStringLiteral("local-1"));
        co_return answer;
    }
    QCoro::Task<QJsonValue> enqueueUpload(QString path, QByteArray, QString, QString) override
    {
        queued << QStringLiteral("UPLOAD ") + path;
        co_return QJsonObject{{QStringLiteral("_queued"), true}};
    }
};

struct BouquetsEnv {
    std::unique_ptr<testsupport::FakePlatform> platform = std::make_unique<testsupport::FakePlatform>();
    testsupport::FakeApiServer server;
    QueueingHooks hooks;

    BouquetsEnv()
    {
        QVERIFY(server.start());
        core::Api::instance().setBaseUrl(server.baseUrl());
        // The client's own 20 s: these tests drop connections, never wait
        // for a limit, and a busy machine must not make answers too late.
        core::Api::instance().setTimeLimitScale(1.0);
        core::installOfflineHooks(&hooks);
    }
    ~BouquetsEnv()
    {
        core::installOfflineHooks(nullptr);
        runTask(core::Session::instance().signOut());
        core::Api::instance().setTimeLimitScale(1.0);
    }

    void signIn(const QString& role = QStringLiteral("owner"), const QString& language = QStringLiteral("ru"),
                const QString& location = QStringLiteral("L1"))
    {
        const QJsonObject answer{{QStringLiteral("token"), QStringLiteral("tok")},
                                 {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), QStringLiteral("u1")}, {QStringLiteral("role"), role}}},
                                 {QStringLiteral("org"), QJsonObject{{QStringLiteral("id"), QStringLiteral("o1")},
                                                                     {QStringLiteral("storeType"), QStringLiteral("flowers")},
                                                                     {QStringLiteral("language"), language},
                                                                     {QStringLiteral("currency"), QStringLiteral("UZS")}}},
                                 {QStringLiteral("location"), location.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                                                 : QJsonValue(QJsonObject{{QStringLiteral("id"), location}})}};
        runTask(core::Session::instance().signIn(answer));
    }

    // Requests other than reads, in order: "METHOD path".
    QStringList writes() const
    {
        QStringList out;
        for (const testsupport::RecordedRequest& r : server.requests())
            if (r.method != "GET") out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path.mid(7);
        return out;
    }
    // The JSON body of the last request of a method and path.
    QJsonObject lastBody(const QByteArray& method, const QString& path) const
    {
        const auto list = server.requests(method, QStringLiteral("/api/v1") + path);
        return list.isEmpty() ? QJsonObject() : list.last().json().toObject();
    }
};

// A store holding these products (the stem picker's and the till's items).
inline void fillStore(const QJsonArray& products)
{
    core::Store::SyncAnswers answers;
    for (const QJsonValue& v : products) answers.products.append(v.toObject());
    answers.locations = {QJsonObject{{QStringLiteral("id"), QStringLiteral("L1")}, {QStringLiteral("name"), QStringLiteral("Main")}}};
    runTask(core::Store::instance().adoptSyncAnswers(answers));
}

}  // namespace bouquetstest
