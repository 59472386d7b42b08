#pragma once

#include "core/api_client.h"
#include "core/offline.h"
#include "core/session.h"
#include "core/ui_language.h"
#include "dev_api.h"
#include "fake_api_server.h"
#include "fake_platform.h"
#include "run_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>

namespace reportstest {

using testsupport::FakeApiServer;
using testsupport::FakeReply;
using testsupport::RecordedRequest;

// The fake server answers from the development server's logic, signed in as
// a demo user; a test may answer single paths itself (`override`). Every
// request stays in the server's log.
struct Env {
    testsupport::FakePlatform platform;
    FakeApiServer server;
    std::unique_ptr<testsupport::DevApi> api;
    QHash<QString, testsupport::FakeHandler> overrides;  // "GET /organizations/me/dashboard"

    // `permissions`: when given, the signed-in user's permission list.
    explicit Env(int login = 0, const QJsonValue& permissions = QJsonValue::Undefined)
    {
        api = std::make_unique<testsupport::DevApi>(testsupport::DevApi::readFixture(testsupport::DevApi::demoFixturePath()));
        for (const QByteArray method : {QByteArray("GET"), QByteArray("POST"), QByteArray("DELETE"), QByteArray("PATCH")})
            server.on(method, QStringLiteral("/api/v1/*"), [this](const RecordedRequest& r) {
                const QString key = QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path.mid(7);
                if (const auto handler = overrides.value(key)) return handler(r);
                return api->handle(r);
            });
        server.start();
        core::Api::instance().setBaseUrl(server.baseUrl());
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
        testsupport::runTask(core::Session::instance().signIn(session));
        testsupport::runTask(core::Offline::instance().clearCache());
        server.clearLog();
    }
    ~Env()
    {
        testsupport::runTask(core::Session::instance().signOut());
        core::setUiLanguage(QStringLiteral("ru"));
    }

    int count(const QByteArray& method, const QString& path) const { return server.count(method, QStringLiteral("/api/v1") + path); }
    QList<RecordedRequest> requests(const QByteArray& method, const QString& path) const
    {
        return server.requests(method, QStringLiteral("/api/v1") + path);
    }
};

inline void settle(int ms = 30)
{
    testsupport::spin(ms);
    QCoreApplication::processEvents();
}

// Runs the event loop until the condition holds (or the time is up).
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (condition()) return true;
        settle(20);
    }
    return condition();
}

}  // namespace reportstest
