#pragma once

// A signed-in shop against the fake API server over real HTTP, with a
// window holding a page navigator as the home shell holds its pages.

#include "core/api_client.h"
#include "core/offline.h"
#include "core/session.h"
#include "core/translations.h"
#include "kit/navigator.h"
#include "kit/toast.h"

#include "fake_api_server.h"
#include "fake_platform.h"
#include "run_task.h"
#include "shell_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace settingstest {

using testsupport::FakeReply;
using testsupport::runTask;

inline QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }
inline QJsonArray arr(const char* json) { return QJsonDocument::fromJson(json).array(); }

struct SettingsEnv {
    std::unique_ptr<testsupport::FakePlatform> platform = std::make_unique<testsupport::FakePlatform>();
    testsupport::FakeApiServer server;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    kit::Navigator* navigator = nullptr;

    static int& environments()
    {
        static int made = 0;
        return made;
    }

    SettingsEnv()
    {
        QVERIFY(server.start());
        core::Api::instance().setBaseUrl(server.baseUrl());
        // The API client keeps its own time limits (20 s): the fake server
        // answers on the test's thread, which a loaded sanitizer build keeps
        // busy for seconds with a form's first layout, so scaled-down limits
        // turned prompt answers into timeouts (a queued write, "need_online",
        // a warm-up when the server was reached again). The offline cases
        // close the connection and wait for no limit.
        // The offline queue stands behind the API client, as in the program.
        core::Offline::instance();
        auto* col = new QVBoxLayout(window.get());
        col->setContentsMargins(0, 0, 0, 0);
        navigator = new kit::Navigator;
        col->addWidget(navigator);
    }
    ~SettingsEnv()
    {
        window.reset();
        runTask(core::Session::instance().signOut());
    }

    // Every environment signs in as a user of its own: the offline queue is
    // the process's, and what an earlier test left in it (a write still
    // waiting, a flush on its way) belongs to that test's session, so it is
    // neither sent to this server nor counted as this session's.
    const QString userId = QStringLiteral("u%1").arg(++environments());

    void signIn(const QString& role = QStringLiteral("owner"), const QString& storeType = QStringLiteral("flowers"))
    {
        const QJsonObject answer{{"token", "tok"},
                                 {"user", QJsonObject{{"id", userId}, {"name", "Dilnoza"}, {"role", role}}},
                                 {"org", QJsonObject{{"id", "o1"}, {"name", "Lilac"}, {"storeType", storeType}, {"currency", "UZS"}}},
                                 {"location", QJsonObject{{"id", "L1"}}}};
        runTask(core::Session::instance().signIn(answer));
    }

    // Shows the page as the window's first page.
    template <typename Page>
    Page* show(Page* page, int width = 1100, int height = 760)
    {
        navigator->pushRouteNow(new kit::Route(page));
        window->resize(width, height);
        window->show();
        QTest::qWait(30);
        return page;
    }

    QString toastText() const
    {
        kit::ToastBar* bar = kit::currentToast(window.get());
        return bar ? bar->text() : QString();
    }

    // Answers the confirmation dialog with one of its buttons.
    bool answer(const char* button)
    {
        QWidget* question = nullptr;
        if (!QTest::qWaitFor([&] { return (question = window->findChild<QWidget*>("confirmDialog")) != nullptr; }, 3000))
            return false;
        auto* b = question->findChild<QPushButton*>(QLatin1String(button));
        if (!b) return false;
        b->click();
        return true;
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

}  // namespace settingstest
