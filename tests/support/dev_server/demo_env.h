#pragma once

// Signing a test's session in as one of the demo shop's people, and a fake
// server that answers from the development server's logic.

#include "dev_api.h"
#include "dev_ledger.h"

#include "core/api_client.h"
#include "core/offline.h"
#include "core/session.h"
#include "core/ui_language.h"
#include "fake_api_server.h"
#include "fake_platform.h"
#include "run_task.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>

namespace testsupport {

inline const QString kDemoOwnerEmail = QStringLiteral("owner@demo.kestrova.test");

// Signs the session in through the API client (its base URL at a running
// development server) as the first demo login that `matches`; false when
// none does.
inline const QString kDemoOrgId = QStringLiteral("org-demo");

// The demo shop writes its year of sales at its first request: a long step
// in an instrumented build on a busy machine. Taken here, before the
// application's first request starts its time limit.
inline void readyDemoSales(DevApi& api) { readySales(api, kDemoOrgId); }

inline bool signInAsDemo(DevApi& api, const std::function<bool(const DevApi::DemoLogin&)>& matches)
{
    readyDemoSales(api);
    for (const DevApi::DemoLogin& login : api.demoLogins()) {
        if (!matches(login)) continue;
        const QJsonObject body{{QStringLiteral("email"), login.email}, {QStringLiteral("password"), login.password}};
        const QJsonValue answer =
            runTask(core::Api::instance().post(QStringLiteral("/auth/login"), body, core::PostOptions{.queue = false}));
        runTask(core::Session::instance().signIn(answer.toObject()));
        return true;
    }
    return false;
}

inline bool signInAsDemo(DevApi& api, const QString& email = kDemoOwnerEmail)
{
    return signInAsDemo(api, [&email](const DevApi::DemoLogin& login) { return login.email == email; });
}

// The fake server answers from the development server's logic, signed in as
// a demo user (the owner by default) with an empty offline cache; a test may
// answer single paths itself (`overrides`). Every request stays in the
// server's log.
struct DemoApiEnv {
    FakePlatform platform;
    FakeApiServer server;
    std::unique_ptr<DevApi> api;
    QHash<QString, FakeHandler> overrides;  // "GET /organizations/me/dashboard"

    // `login`: the index of the demo login; `permissions`: when given, the
    // signed-in user's permission list.
    explicit DemoApiEnv(int login = 0, const QJsonValue& permissions = QJsonValue::Undefined)
    {
        api = std::make_unique<DevApi>(DevApi::readFixture(DevApi::demoFixturePath()));
        for (const QByteArray method : {QByteArray("GET"), QByteArray("POST"), QByteArray("DELETE"), QByteArray("PATCH")})
            server.on(method, QStringLiteral("/api/v1/*"), [this](const RecordedRequest& r) {
                const QString key = QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path.mid(7);
                if (const auto handler = overrides.value(key)) return handler(r);
                return api->handle(r);
            });
        server.start();
        core::Api::instance().setBaseUrl(server.baseUrl());
        readyDemoSales(*api);
        RecordedRequest signIn;
        signIn.method = "POST";
        signIn.path = QStringLiteral("/api/v1/auth/login");
        const auto user = api->demoLogins().at(login);
        signIn.body = QJsonDocument(QJsonObject{{"email", user.email}, {"password", user.password}}).toJson();
        signIn.headers.insert("content-type", "application/json");
        const FakeReply answer = api->handle(signIn);
        QJsonObject session = QJsonDocument::fromJson(answer.body).object();
        if (!permissions.isUndefined()) {
            QJsonObject user = session.value(QLatin1String("user")).toObject();
            user.insert(QStringLiteral("permissions"), permissions);
            session.insert(QStringLiteral("user"), user);
        }
        runTask(core::Session::instance().signIn(session));
        runTask(core::Offline::instance().clearCache());
        server.clearLog();
    }
    ~DemoApiEnv()
    {
        runTask(core::Session::instance().signOut());
        core::setUiLanguage(QStringLiteral("ru"));
    }

    int count(const QByteArray& method, const QString& path) const { return server.count(method, QStringLiteral("/api/v1") + path); }
    QList<RecordedRequest> requests(const QByteArray& method, const QString& path) const
    {
        return server.requests(method, QStringLiteral("/api/v1") + path);
    }
};

}  // namespace testsupport
