#pragma once

#include "shell_fixture.h"

#include "core/api_client.h"
#include "core/session.h"
#include "fake_api_server.h"
#include "fake_platform.h"
#include "run_task.h"
#include "shell/toast.h"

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
    void install()
    {
        shown = replaced = 0;
        shell::setToastScheduler([this](QObject*, int ms, std::function<void()>) {
            if (ms == shell::kToastMs) ++shown;
            else if (ms == shell::kToastExitMs) ++replaced;
        });
    }
    static QString text(QWidget* window)
    {
        shell::ToastBar* bar = shell::currentToast(window);
        return bar ? bar->text() : QString();
    }
    static bool isError(QWidget* window)
    {
        shell::ToastBar* bar = shell::currentToast(window);
        return bar && bar->isError();
    }
};

// A fresh platform, a fake server as the API's address, a signed-out
// session in English and toasts held on screen.
struct AuthWorld {
    std::unique_ptr<testsupport::FakePlatform> platform;
    std::unique_ptr<testsupport::FakeApiServer> server;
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
        toasts.install();
    }
    void tearDown()
    {
        shell::setToastScheduler(nullptr);
        core::Api::instance().setTimeLimitScale(1.0);
        if (core::Session::instance().signedIn()) testsupport::runTask(core::Session::instance().signOut());
        server.reset();
        platform.reset();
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
