/*
 * StockEnv points the process-wide Api and Session at a server of its own and resets them when it
 * goes, so two of them must not be alive at once. A test creates it, calls signIn, and puts
 * products in the store with fillStore, which hands them over as the answers of a sync without any
 * request. Screens opened after that talk to the fake server, and writes() tells what they changed
 * there.
 */
#pragma once

// A signed-in shop against the fake API server over real HTTP, with a window
// holding a navigator, for the stock models and screens.

#include "screen_host.h"
#include "core/api_client.h"
#include "core/session.h"
#include "core/store.h"
#include "kit/language_picker.h"
#include "kit/navigator.h"

#include "fake_api_server.h"
#include "fake_platform.h"
#include "run_task.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace stocktest {

using testsupport::FakeReply;
using testsupport::runTask;

// Text that doesn't parse gives an empty object, and no error, so a typo shows up only as missing
// data.
inline QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }
inline QJsonArray arr(const char* json) { return QJsonDocument::fromJson(json).array(); }

struct StockEnv {
    // Declared before the server, so it is created first and destroyed last.
    std::unique_ptr<testsupport::FakePlatform> platform = std::make_unique<testsupport::FakePlatform>();
    testsupport::FakeApiServer server;

    StockEnv()
    {
        // The server has to be started before its address is read and given to the client.
        QVERIFY(server.start());
        core::Api::instance().setBaseUrl(server.baseUrl());
        // The client's own 20 s, so a busy machine never makes an answer
        // late; a step that waits for no answer shortens it for itself.
        core::Api::instance().setTimeLimitScale(1.0);
    }
    ~StockEnv()
    {
        // Signing out runs to its end while the server member still exists. The time limit and the
        // language are global, so a test that changed them would otherwise affect the next one.
        runTask(core::Session::instance().signOut());
        core::Api::instance().setTimeLimitScale(1.0);
        setLanguage(QStringLiteral("ru"));
    }

    // An empty location leaves the key out of the answer altogether, which gives a session with no
    // location.
    void signIn(const QString& role = QStringLiteral("owner"), const QString& storeType = QStringLiteral("flowers"),
                const QString& location = QStringLiteral("L1"))
    {
        const QJsonObject user{{QStringLiteral("id"), QStringLiteral("u1")}, {QStringLiteral("role"), role}};
        QJsonObject answer{{QStringLiteral("token"), QStringLiteral("tok")},
                           {QStringLiteral("user"), user},
                           {QStringLiteral("org"), QJsonObject{{QStringLiteral("id"), QStringLiteral("o1")},
                                                               {QStringLiteral("storeType"), storeType},
                                                               {QStringLiteral("currency"), QStringLiteral("UZS")}}}};
        if (!location.isEmpty())
            answer.insert(QStringLiteral("location"), QJsonObject{{QStringLiteral("id"), location}});
        runTask(core::Session::instance().signIn(answer));
    }

    // The text direction belongs to the application and not to the session, so both are set
    // together.
    static void setLanguage(const QString& lang)
    {
        core::Session::instance().setLang(lang);
        QGuiApplication::setLayoutDirection(kit::layoutDirectionFor(lang));
    }

    // Requests other than reads, in order: "METHOD path".
    QStringList writes() const
    {
        QStringList out;
        // mid(7) cuts the seven characters of "/api/v1", so "/api/v1/stocktakes" is listed as
        // "/stocktakes".
        for (const testsupport::RecordedRequest& r : server.requests())
            if (r.method != "GET") out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path.mid(7);
        return out;
    }
};

// Fills the catalog store with products and locations.
inline void fillStore(const QList<QJsonObject>& products, const QList<QJsonObject>& locations = {})
{
    // Lists not set here stay at their defaults in the answers.
    core::Store::SyncAnswers answers;
    answers.products = products;
    answers.locations = locations;
    runTask(core::Store::instance().adoptSyncAnswers(answers));
}

// A product with one variant.
inline QJsonObject product(const QString& id, const QString& name, const QString& sku = {}, const QString& barcode = {},
                           bool service = false)
{
    // The variant's id is "v" followed by the product's, so product "t" has variant "vt". An empty
    // sku or barcode is left out, not stored as an empty string.
    QJsonObject variant{{QStringLiteral("id"), QStringLiteral("v") + id}, {QStringLiteral("price"), 1000}};
    if (!sku.isEmpty()) variant.insert(QStringLiteral("sku"), sku);
    if (!barcode.isEmpty()) variant.insert(QStringLiteral("barcode"), barcode);
    QJsonObject p{{QStringLiteral("id"), id}, {QStringLiteral("name"), name},
                  {QStringLiteral("variants"), QJsonArray{variant}}};
    if (service) p.insert(QStringLiteral("isService"), true);
    return p;
}

using Host = testsupport::ScreenHost;

}  // namespace stocktest
