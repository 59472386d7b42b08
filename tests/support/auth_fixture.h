#pragma once

#include "home_shell_fixture.h"
#include "shell_fixture.h"

#include "core/api_client.h"
#include "core/offline_seam.h"
#include "core/session.h"
#include "fake_api_server.h"
#include "fake_platform.h"
#include "run_task.h"
#include "kit/toast.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

namespace shelltest {

// Toasts held on screen: the scheduler keeps their timers without running
// them, so a test sees every toast that was shown and how many replaced one
// another.
struct HeldToasts {
    int shown = 0;     // toasts that started their 3 s
    int replaced = 0;  // toasts that left early for a newer one
    QList<QPair<QPointer<QObject>, std::function<void()>>> exits;
    void install()
    {
        shown = replaced = 0;
        exits.clear();
        kit::setToastScheduler([this](QObject* context, int ms, std::function<void()> callback) {
            if (ms == kit::kToastMs) ++shown;
            else if (ms == kit::kToastExitMs) {
                ++replaced;
                exits.append({QPointer<QObject>(context), std::move(callback)});
            }
        });
    }
    // Ends the exit fades of replaced toasts, so the newest one shows.
    void finishExits()
    {
        while (!exits.isEmpty()) {
            auto exit = exits.takeFirst();
            if (exit.first) exit.second();
        }
    }
    static QString text(QWidget* window)
    {
        kit::ToastBar* bar = kit::currentToast(window);
        return bar ? bar->text() : QString();
    }
    static bool isError(QWidget* window)
    {
        kit::ToastBar* bar = kit::currentToast(window);
        return bar && bar->isError();
    }
};

// A fresh platform, a fake server as the API's address, a signed-out
// session in English and toasts held on screen.
struct AuthWorld {
    std::unique_ptr<testsupport::FakePlatform> platform;
    std::unique_ptr<testsupport::FakeApiServer> server;
    std::unique_ptr<FakeShellStore> store;  // what the shell and the screens ask of the catalog store
    HeldToasts toasts;

    void setUp()
    {
        platform = std::make_unique<testsupport::FakePlatform>();
        server = std::make_unique<testsupport::FakeApiServer>();
        QVERIFY(server->start());
        core::Api::instance().setBaseUrl(server->baseUrl());
        core::Api::instance().setToken(QString());
        core::Api::instance().setTimeLimitScale(1.0);
        testsupport::runTask(core::Session::instance().load());
        core::Session::instance().setLang(QStringLiteral("en"));
        store = std::make_unique<FakeShellStore>();
        shell::ShellStore::install(store.get());
        toasts.install();
    }
    void tearDown()
    {
        kit::setToastScheduler(nullptr);
        shell::ShellStore::install(nullptr);
        core::Api::instance().setTimeLimitScale(1.0);
        if (core::Session::instance().signedIn()) testsupport::runTask(core::Session::instance().signOut());
        server.reset();
        platform.reset();
        store.reset();
    }
};

// Offline hooks that would queue anything: a write reaches the queue only
// when its caller lets it. Installed for the life of the object.
struct QueueEverything : core::OfflineHooks {
    QStringList queued;
    core::OfflineHooks* previous = &core::offlineHooks();
    QueueEverything() { core::installOfflineHooks(this); }
    ~QueueEverything() override { core::installOfflineHooks(previous); }
    bool queueable(const QString&) const override { return true; }
    QCoro::Task<QJsonValue> enqueue(QString method, QString path, QJsonValue body, QString) override
    {
        queued << method + QLatin1Char(' ') + path + QLatin1Char(' ') + QString::fromUtf8(QJsonDocument(body.toObject()).toJson());
        co_return QJsonObject{{QStringLiteral("_queued"), true}};
    }
};

// A top-level window holding one widget at the given size, shown.
inline std::unique_ptr<QWidget> windowWith(QWidget* content, int width, int height)
{
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    window->resize(width, height);
    window->show();
    return window;
}

inline QJsonObject signInAnswer(const QString& orgId = QStringLiteral("org-1"))
{
    return QJsonObject{{QStringLiteral("token"), QStringLiteral("tok-") + orgId},
                       {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), QStringLiteral("u1")},
                                                            {QStringLiteral("name"), QStringLiteral("Aziza Karimova")},
                                                            {QStringLiteral("role"), QStringLiteral("owner")}}},
                       {QStringLiteral("org"), QJsonObject{{QStringLiteral("id"), orgId}, {QStringLiteral("name"), QStringLiteral("Lola")}}},
                       {QStringLiteral("location"), QJsonObject{{QStringLiteral("id"), QStringLiteral("loc-1")}}}};
}

}  // namespace shelltest
