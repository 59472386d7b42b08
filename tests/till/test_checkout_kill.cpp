// Checkouts killed at random moments. A child process rings up numbered
// sales at the till against a server that accepts, refuses or never answers
// (having stored the sale all the same), and is killed while it works; the
// next child goes on where it stopped, paying again a cart that came back.
// Afterwards every confirmed sale is on the server, in the outbox or among
// the refused ones exactly once, a confirmed sale that was not stored is
// still in the saved cart, and the saved cart is always a complete document
// (a write cut short by a kill leaves the last complete one).

#include "test_registry.h"
#include "shell_fixture.h"
#include "fake_api_server.h"
#include "fake_platform.h"
#include "run_task.h"
#include "../core/store_env.h"

#include "core/api_client.h"
#include "core/session.h"
#include "core/store.h"
#include "core/till_data.h"
#include "kit/navigator.h"
#include "till/cart.h"
#include "till/cart_keeper.h"
#include "till/payment_sheet.h"
#include "till/sale_done.h"
#include "till/till_screen.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>
#include <QtTest>

using testsupport::FakeReply;
using testsupport::runTask;

namespace {

constexpr int kSales = 20;
constexpr int kBudgetMs = 50000;
const char* kChildDir = "KESTROVA_KILL_DIR";
const char* kChildUrl = "KESTROVA_KILL_URL";

QString nonceOf(const QJsonObject& sale)
{
    const QString notes = sale.value("notes").toString();
    const qsizetype at = notes.indexOf("sale-");
    return at < 0 ? QString() : notes.mid(at).section('\n', 0, 0).trimmed();
}

QJsonArray readArray(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).array();
}

QStringList journal(const QString& dir)
{
    QFile f(dir + "/journal.txt");
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

template <typename T>
T* shown(QWidget* root)
{
    for (T* w : root->findChildren<T*>())
        if (w->isVisible()) return w;
    return nullptr;
}

}  // namespace

class CheckoutKillTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }

    // The till in a child process (run by killed() only).
    void child()
    {
        const QString dir = qEnvironmentVariable(kChildDir);
        if (dir.isEmpty()) QSKIP("run by killed()");
        testsupport::FakePlatform platform;
        platform.folders->support = dir + "/support";
        core::Disk::setFolder(dir + "/support/kestrova");
        core::Api& api = core::Api::instance();
        api.setBaseUrl(qEnvironmentVariable(kChildUrl));
        api.setTimeLimitScale(0.03);
        runTask(core::Session::instance().signIn(storetest::obj(R"({"token":"t","user":{"id":"u1","role":"owner"},
            "org":{"id":"o1","storeType":"shop"},"location":{"id":"L1"}})")));
        auto* store = new core::Store();
        store->setTicker(std::make_unique<storetest::ManualTicker>());
        store->setRetryTicker(std::make_unique<storetest::ManualTicker>());
        store->setOfflineLink(storetest::quietOfflineLink());
        runTask(store->start());
        runTask(store->sync());
        auto tillData = std::make_unique<core::TillData>(store);
        auto owner = std::make_unique<QWidget>();
        QWidget& window = *owner;
        auto* layout = new QVBoxLayout(&window);
        auto* navigator = new kit::Navigator;
        layout->addWidget(navigator);
        auto* screen = new till::TillScreen(store, tillData.get());
        navigator->pushRouteNow(new kit::Route(screen));
        window.resize(1280, 800);
        window.show();
        QTRY_VERIFY(till::CartKeeper::instance().restored());
        // The parent's clock for the kill starts now.
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        till::Cart& cart = till::tillCart();
        QFile log(dir + "/journal.txt");
        QVERIFY(log.open(QIODevice::Append));
        QRandomGenerator random(quint32(QCoreApplication::applicationPid()));

        for (;;) {
            QString nonce = cart.notes();
            if (nonce.isEmpty()) {
                const int next = int(journal(dir).size()) + 1;
                if (next > kSales) break;
                nonce = QStringLiteral("sale-%1").arg(next);
                // Counted once started: a journal line per confirmed nonce.
                cart.add(store->items().at(next % store->items().size()), 1 + next % 3);
                cart.add(store->items().at((next + 1) % store->items().size()));
                cart.setNotes(nonce);
            }
            // The cart is on disk before it is paid.
            till::CartKeeper::instance().flushNow();
            QTest::qWait(int(random.bounded(30)));
            auto paying = screen->pay(QStringLiteral("cash"));
            till::PaymentSheet* sheet = nullptr;
            QTRY_VERIFY((sheet = shown<till::PaymentSheet>(&window)));
            QStringList done = journal(dir);
            if (!done.contains(nonce)) {
                log.write(nonce.toUtf8() + '\n');
                log.flush();
            }
            sheet->done();
            till::SaleDoneScreen* saleDone = nullptr;
            QTRY_VERIFY((saleDone = shown<till::SaleDoneScreen>(&window)));
            kit::Navigator::popFrom(saleDone);
            QTest::qWait(int(random.bounded(200)));
        }
        // Everything sent that can be.
        QTest::qWait(1000);
        // The screen and the till data go before the store they use.
        owner.reset();
        tillData.reset();
        QTest::qWaitFor([store] { return !store->busy(); }, 5000);
        delete store;
    }

    void killed()
    {
        if (!qEnvironmentVariable(kChildDir).isEmpty()) QSKIP("in the child");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QDir().mkpath(dir.path() + "/support/kestrova");
        testsupport::FakeApiServer server;
        QVERIFY(server.start());
        QJsonArray products;
        for (int i = 0; i < 6; ++i) products << storetest::StoreEnv::product(QString::number(i + 1), QString("Item %1").arg(i + 1), 1000);
        server.on("GET", "/api/v1/products", FakeReply::json(products));
        server.on("GET", "/api/v1/payment-methods", FakeReply::json(storetest::arr(R"([{"id":"pm-cash","name":"Cash","type":"cash"}])")));
        server.on("GET", "/api/v1/locations", FakeReply::json(storetest::arr(R"([{"id":"L1","isActive":true,"isDefault":true}])")));
        server.on("GET", "/api/v1/customers", FakeReply::json(QJsonArray()));
        server.on("GET", "/api/v1/organizations/me", FakeReply::json(QJsonObject{{"settings", QJsonObject()}}));
        server.on("GET", "/api/v1/shifts/current", FakeReply::json(QJsonValue(QJsonValue::Null)));
        server.on("GET", "/api/v1/categories", FakeReply::json(QJsonArray()));
        server.on("GET", "/api/v1/inventory/reserved", FakeReply::json(QJsonObject()));
        server.on("GET", "/api/v1/loyalty/program", FakeReply::json(QJsonObject()));
        server.on("GET", "/api/v1/held-sales", FakeReply::json(QJsonArray()));
        server.on("POST", "/api/v1/products/validate-variants", FakeReply::json(storetest::obj(R"({"dead":[]})")));

        // The server keeps what it stored under the request's key; asked
        // again with the key it answers as the first time.
        QRandomGenerator random(20260315);
        QHash<QByteArray, QString> stored;   // key -> nonce (accepted, answered or not)
        QHash<QByteArray, int> decided;      // key -> 0 accepted, 1 refused, 2 stored without an answer
        server.on("POST", "/api/v1/sales", [&](const testsupport::RecordedRequest& r) {
            const QByteArray key = r.header("idempotency-key");
            int verdict = decided.value(key, -1);
            if (verdict < 0 || verdict == 2) {
                const quint32 roll = random.bounded(100);
                verdict = verdict == 2 ? 0 : roll < 60 ? 0 : roll < 75 ? 1 : 2;
                decided.insert(key, verdict);
            }
            if (verdict == 1) return FakeReply::error(422, "Refused");
            stored.insert(key, nonceOf(r.json().toObject()));
            if (verdict == 2) return FakeReply::never();
            return FakeReply::json(QJsonObject{{"id", QString::fromLatin1(key)}, {"number", int(stored.size())}});
        });

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildDir, dir.path());
        env.insert(kChildUrl, server.baseUrl());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QElapsedTimer clock;
        clock.start();
        int kills = 0;
        bool finished = false;
        while (!finished && clock.elapsed() < kBudgetMs) {
            QProcess child;
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {"CheckoutKillTest", "child"});
            QVERIFY(child.waitForStarted(5000));
            // Killed while it works, not while it starts (a loaded machine starts slowly).
            QByteArray said;
            QTest::qWaitFor([&] {
                said += child.readAllStandardOutput();
                return said.contains("ready") || child.state() == QProcess::NotRunning;
            }, 15000);
            // Once every sale was confirmed, the last child may end its work.
            const bool last = journal(dir.path()).size() >= kSales;
            const int life = last ? 20000 : 50 + int(random.bounded(700));
            QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, life);
            if (child.state() != QProcess::NotRunning) {
                child.kill();
                QVERIFY(child.waitForFinished(5000));
                ++kills;
            } else {
                finished = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
                QVERIFY2(child.exitStatus() == QProcess::NormalExit, "the child crashed");
            }

            // After every stop: a confirmed sale not stored anywhere is still
            // the saved cart.
            const QString support = dir.path() + "/support/kestrova/";
            const QStringList confirmed = journal(dir.path());
            QSet<QString> kept;
            for (const QJsonValue& v : readArray(support + "outbox.json")) kept.insert(nonceOf(v.toObject()));
            for (const QJsonValue& v : readArray(support + "rejected.json")) kept.insert(nonceOf(v.toObject()));
            for (const QString& n : std::as_const(stored)) kept.insert(n);
            // A write of the saved cart cut short by the kill leaves the last
            // complete cart in the document, never a partial one.
            QFile cartFile(support + "till_cart.json");
            QString cartNonce;
            if (cartFile.open(QIODevice::ReadOnly)) {
                QJsonParseError error;
                const QJsonDocument cartDoc = QJsonDocument::fromJson(cartFile.readAll(), &error);
                QVERIFY2(error.error == QJsonParseError::NoError && cartDoc.isObject(),
                         qPrintable("the saved cart does not parse: " + error.errorString()));
                cartNonce = cartDoc.object().value("notes").toString();
            }
            for (const QString& n : confirmed)
                if (!kept.contains(n)) QVERIFY2(cartNonce == n, qPrintable(n + " is lost (cart: " + cartNonce + ")"));
        }
        qInfo("%d kills, %d sales confirmed, %s", kills, int(journal(dir.path()).size()), finished ? "finished" : "out of time");
        QVERIFY(kills > 0);

        // Exactly once: one client id per confirmed nonce over the server,
        // the outbox and the refused sales.
        const QString support = dir.path() + "/support/kestrova/";
        QHash<QString, QSet<QString>> ids;  // nonce -> client ids
        QStringList where;                  // for the message of a failure
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            ids[it.value()].insert(QString::fromLatin1(it.key()));
            where << it.value() + " server " + QString::fromLatin1(it.key());
        }
        for (const char* doc : {"outbox.json", "rejected.json"})
            for (const QJsonValue& v : readArray(support + doc)) {
                ids[nonceOf(v.toObject())].insert(v.toObject().value("clientId").toString());
                where << nonceOf(v.toObject()) + " " + doc + " " + v.toObject().value("clientId").toString();
            }
        where.sort();
        qInfo("%s", qPrintable(where.join('\n')));
        const QStringList confirmed = journal(dir.path());
        if (finished) {
            QCOMPARE(confirmed.size(), kSales);
            for (const QString& n : confirmed) QVERIFY2(ids.value(n).size() == 1, qPrintable(n + QString(" stored %1 times").arg(ids.value(n).size())));
        }
        for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
            QVERIFY2(confirmed.contains(it.key()), qPrintable(it.key() + " stored without being confirmed"));
            QVERIFY2(it.value().size() == 1, qPrintable(it.key() + QString(" charged %1 times").arg(it.value().size())));
        }
    }
};

KESTROVA_TEST(CheckoutKillTest)
#include "test_checkout_kill.moc"
