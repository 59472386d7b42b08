#pragma once

// A signed-in shop against the fake API server over real HTTP, for the
// catalog's models and screens.

#include "core/api_client.h"
#include "core/session.h"

#include "fake_api_server.h"
#include "fake_platform.h"
#include "run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace catalogtest {

using testsupport::FakeReply;
using testsupport::runTask;

inline QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }
inline QJsonArray arr(const char* json) { return QJsonDocument::fromJson(json).array(); }

struct CatalogEnv {
    std::unique_ptr<testsupport::FakePlatform> platform = std::make_unique<testsupport::FakePlatform>();
    testsupport::FakeApiServer server;

    CatalogEnv()
    {
        QVERIFY(server.start());
        core::Api::instance().setBaseUrl(server.baseUrl());
        // The client's own 20 s: no catalog test waits for a limit to run
        // out, and an instrumented build among many on a busy machine must
        // not see its answers as too late.
        core::Api::instance().setTimeLimitScale(1.0);
    }
    ~CatalogEnv()
    {
        runTask(core::Session::instance().signOut());
        core::Api::instance().setTimeLimitScale(1.0);
    }

    // Signs in with a role (and a permission list when given).
    void signIn(const QString& role = QStringLiteral("owner"), const QString& storeType = QStringLiteral("flowers"),
                std::optional<QStringList> permissions = std::nullopt)
    {
        QJsonObject user{{QStringLiteral("id"), QStringLiteral("u1")}, {QStringLiteral("role"), role}};
        if (permissions) user.insert(QStringLiteral("permissions"), QJsonArray::fromStringList(*permissions));
        const QJsonObject answer{{QStringLiteral("token"), QStringLiteral("tok")},
                                 {QStringLiteral("user"), user},
                                 {QStringLiteral("org"), QJsonObject{{QStringLiteral("id"), QStringLiteral("o1")},
                                                                     {QStringLiteral("storeType"), storeType},
                                                                     {QStringLiteral("currency"), QStringLiteral("UZS")}}},
                                 {QStringLiteral("location"), QJsonObject{{QStringLiteral("id"), QStringLiteral("L1")}}}};
        runTask(core::Session::instance().signIn(answer));
    }

    // The reference lists of the product editor.
    void serveLists()
    {
        server.on("GET", "/api/v1/categories",
                  FakeReply::json(arr(R"([{"id":"c1","name":"Roses"},{"id":"c2","name":"Tulips"}])")));
        server.on("GET", "/api/v1/brands", FakeReply::json(arr(R"([{"id":"b1","name":"Dutch"}])")));
        server.on("GET", "/api/v1/units", FakeReply::json(arr(R"([{"id":"pcs","name":"pcs"},{"id":"kg","name":"kg"}])")));
    }

    // Requests other than reads, in order: "METHOD path".
    QStringList writes() const
    {
        QStringList out;
        for (const testsupport::RecordedRequest& r : server.requests())
            if (r.method != "GET") out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path.mid(7);
        return out;
    }
};

}  // namespace catalogtest
