// Till data: reservations, flower usage, the loyalty cap and dead variants.

#include "test_registry.h"
#include "store_env.h"

#include "core/till_data.h"

using core::TillData;
using namespace storetest;

// Runs TillData against a fake server and a temporary store, checking what it holds in memory,
// what it writes to the till_data document and how often it emits changed. Each test signs in,
// registers replies or writes a saved document, then runs load, refresh or validate to its end and
// compares the results. Replies have to be registered before the call that fetches them, and the
// saved document's owner has to match the session for its data to be used. Tests of overlapping
// work delay one reply, so that a second call, a clearing or a change of session falls inside a
// running refresh.
class TillDataTest : public QObject {
    Q_OBJECT
    std::unique_ptr<StoreEnv> env;
    std::unique_ptr<TillData> data;

    // Registers one good answer per endpoint. A test that wants a failure, a delay or other data
    // registers its own reply after this call, and that later reply is the one served.
    void serveAll()
    {
        // Mixed value types on purpose: the number 2, the string "1.5" and null are expected to
        // read as 2, 1.5 and 0.
        env->server->on("GET", "/api/v1/inventory/reserved", FakeReply::json(obj(R"({"v1":2,"v2":"1.5","v3":null})")));
        env->server->on("GET", "/api/v1/composites/flower-usage",
                        FakeReply::json(obj(R"({"byProduct":{"p1":4},"byVariant":{"v1":3,"v2":"x"}})")));
        env->server->on("GET", "/api/v1/loyalty/program", FakeReply::json(obj(R"({"isActive":true,"redeemRate":1})")));
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row, so no row sees the
    // documents or replies of another.
    void init()
    {
        env = std::make_unique<StoreEnv>();
        data = std::make_unique<TillData>(env->store);
    }
    void cleanup()
    {
        // A check that fails returns from its test at once, possibly in mid refresh, so the run
        // gets time to finish before its object goes. The result is ignored: a timeout here does
        // not fail the test.
        QTest::qWaitFor([this] { return !data->refreshing(); }, KESTROVA_TRY_TIMEOUT);
        QTest::qWait(20);  // callers waiting for the run resume on the next turn
        // The data goes first because it was built on the store that env owns.
        data.reset();
        env.reset();
    }

    // The expected cap is an amount of money: the allowed percentage of the point balance, times
    // the redeem rate, rounded down and limited by the total. It is 0 when the allowed points stay
    // below the minimum.
    void loyaltyCap_data()
    {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("cap");
        const QByteArray half = R"({"isActive":true,"redeemRate":1,"maxRedeemPercent":50,"minRedeem":100})";
        // 50% of 1000 points is 500, worth 500 at rate 1, so the total of 300 is the tighter
        // limit.
        QTest::newRow("limited by the total") << half << 1000.0 << 300.0 << 300.0;
        // The minimum is held against the allowed points, not the balance: 150 points exceed 100,
        // but 50% of them is 75, which gives 0.
        QTest::newRow("below the minimum") << half << 150.0 << 300.0 << 0.0;
        // 20% of 1000 points is 200, and 200 x 100 = 20000, well under the total.
        QTest::newRow("points worth 100")
            << QByteArray(R"({"isActive":true,"redeemRate":100,"maxRedeemPercent":20,"minRedeem":50})") << 1000.0 << 150000.0 << 20000.0;
        QTest::newRow("rounded down") << QByteArray(R"({"isActive":true,"redeemRate":"1.5","maxRedeemPercent":33,"minRedeem":0})")
                                      << 100.0 << 1000.0 << 49.0;  // cap 33, 33 x 1.5 = 49.5
        QTest::newRow("inactive") << QByteArray(R"({"isActive":false,"redeemRate":1,"maxRedeemPercent":50})") << 1000.0 << 300.0 << 0.0;
        QTest::newRow("active only when exactly true")
            << QByteArray(R"({"isActive":"true","redeemRate":1,"maxRedeemPercent":50})") << 1000.0 << 300.0 << 0.0;
        QTest::newRow("no balance") << half << 0.0 << 300.0 << 0.0;
        QTest::newRow("no total") << half << 1000.0 << 0.0 << 0.0;
        QTest::newRow("rate 0") << QByteArray(R"({"isActive":true,"redeemRate":0,"maxRedeemPercent":50})") << 1000.0 << 300.0 << 0.0;
        QTest::newRow("missing fields") << QByteArray(R"({"isActive":true})") << 1000.0 << 300.0 << 0.0;
        QTest::newRow("no program") << QByteArray("null") << 1000.0 << 300.0 << 0.0;
    }
    void loyaltyCap()
    {
        QFETCH(QByteArray, program);
        QFETCH(double, balance);
        QFETCH(double, total);
        QFETCH(double, cap);
        env->signIn();
        // The program is parsed inside an array because the "null" row is not an object or array,
        // which QJsonDocument may refuse at the top level. The owner matches the default sign-in,
        // without which load would leave the data out.
        env->putDoc("till_data", QJsonObject{{"loyalty", QJsonDocument::fromJson("[" + program + "]").array().first()},
                                             {"owner", obj(R"({"orgId":"o1","userId":"u1"})")}});
        runTask(data->load());
        QCOMPARE(data->loyaltyCap(balance, total), cap);
    }

    // A refresh reads the three parts, keeps them and tells its listeners.
    void refresh_data()
    {
        QTest::addColumn<QString>("storeType");
        QTest::addColumn<int>("usageReads");
        QTest::newRow("flower shop") << "flowers" << 1;
        QTest::newRow("other shop") << "shop" << 0;
    }
    void refresh()
    {
        QFETCH(QString, storeType);
        QFETCH(int, usageReads);
        // The "old" entries show whether flower usage was replaced or kept, and the null loyalty
        // shows that the program came from the server.
        env->putDoc("till_data", obj(R"({"reserved":{},"byProduct":{"old":1},"byVariant":{"old":1},"loyalty":null,
                                          "owner":{"orgId":"o1","userId":"u1"}})"));
        env->signIn("o1", "u1", "L1", storeType);
        serveAll();
        QSignalSpy changed(data.get(), &TillData::changed);
        runTask(data->refresh());
        QVERIFY(data->loaded());
        // No load is called here: the refresh itself reads the saved document first.
        QCOMPARE(changed.count(), 2);  // the saved data, then the refresh

        const auto reads = env->server->requests("GET", "/api/v1/inventory/reserved");
        QCOMPARE(reads.size(), 1);
        QCOMPARE(reads[0].query.queryItemValue("locationId"), QString("L1"));
        QCOMPARE(data->reservedOf("v1"), 2.0);
        QCOMPARE(data->reservedOf("v2"), 1.5);
        QCOMPARE(data->reservedOf("v3"), 0.0);
        QCOMPARE(data->reservedOf("unknown"), 0.0);
        QCOMPARE(env->server->count("GET", "/api/v1/composites/flower-usage"), usageReads);
        // The fallback of -1 tells a missing entry from a stored 0.
        QCOMPARE(data->byVariant().value("v1", -1), usageReads ? 3.0 : -1.0);
        QCOMPARE(data->byVariant().contains("old"), !usageReads);  // a non-flower shop keeps what it loaded
        QCOMPARE(data->loyalty()->value("redeemRate").toInt(), 1);

        const QJsonObject saved = env->doc("till_data").toObject();
        // The document holds the converted numbers, not the server's raw values: "1.5" is saved as
        // 1.5 and null as 0.
        QCOMPARE(saved.value("reserved").toObject(), obj(R"({"v1":2,"v2":1.5,"v3":0})"));
        QCOMPARE(saved.value("loyalty").toObject(), obj(R"({"isActive":true,"redeemRate":1})"));
    }

    // A refresh that finds what is held already tells nobody and writes
    // nothing; one that finds a change tells once.
    void refreshAgain_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("told");
        QTest::newRow("the same answers") << "" << QByteArray() << 0;
        QTest::newRow("reservations changed") << "/api/v1/inventory/reserved" << QByteArray(R"({"v1":3})") << 1;
        QTest::newRow("flower usage changed") << "/api/v1/composites/flower-usage" << QByteArray(R"({"byProduct":{"p1":5}})") << 1;
        QTest::newRow("loyalty changed") << "/api/v1/loyalty/program" << QByteArray(R"({"isActive":false})") << 1;
    }
    void refreshAgain()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, answer);
        QFETCH(int, told);
        env->signIn("o1", "u1", "L1", "flowers");
        serveAll();
        runTask(data->refresh());
        // With the document gone, its existence after the second refresh proves a write. An
        // unchanged run has to leave it missing.
        QVERIFY(QFile::remove(env->docPath("till_data")));
        if (!path.isEmpty()) env->server->on("GET", path, FakeReply::json(obj(answer)));
        QSignalSpy changed(data.get(), &TillData::changed);
        runTask(data->refresh());
        QCOMPARE(changed.count(), told);
        QCOMPARE(env->docExists("till_data"), told > 0);
    }

    // What a refresh keeps when parts of it fail.
    void partialFailures_data()
    {
        QTest::addColumn<bool>("reservedFails");
        QTest::addColumn<bool>("loyaltyFails");
        QTest::addColumn<bool>("saved");
        QTest::newRow("reservations fail") << true << false << true;
        QTest::newRow("loyalty fails") << false << true << true;
        // With nothing new there is nothing to save, so the one notification expected is that of
        // loading the saved document.
        QTest::newRow("both fail") << true << true << false;
    }
    void partialFailures()
    {
        QFETCH(bool, reservedFails);
        QFETCH(bool, loyaltyFails);
        QFETCH(bool, saved);
        // The saved 9 and 7 differ from the served 2 and 1, so each check shows whether a value
        // was kept or replaced.
        env->putDoc("till_data", obj(R"({"reserved":{"v1":9},"loyalty":{"isActive":true,"redeemRate":7},
                                          "owner":{"orgId":"o1","userId":"u1"}})"));
        env->signIn();
        serveAll();
        if (reservedFails) env->server->on("GET", "/api/v1/inventory/reserved", FakeReply::error(500, "no"));
        if (loyaltyFails) env->server->on("GET", "/api/v1/loyalty/program", FakeReply::close());
        QSignalSpy changed(data.get(), &TillData::changed);
        runTask(data->refresh());
        QCOMPARE(changed.count(), saved ? 2 : 1);
        QCOMPARE(data->reservedOf("v1"), reservedFails ? 9.0 : 2.0);
        QCOMPARE(data->loyalty()->value("redeemRate").toInt(), loyaltyFails ? 7 : 1);
        // The document follows memory: 2 after a reservations answer, otherwise the earlier 9,
        // even when the loyalty part caused a new write.
        QCOMPARE(env->doc("till_data").toObject().value("reserved").toObject().value("v1").toDouble(), saved && !reservedFails ? 2.0 : 9.0);
    }

    // Without a session no request goes out. With a session but an empty location, reservations
    // are skipped while the loyalty program is still read.
    void refreshSignedOutOrWithoutLocation()
    {
        runTask(data->refresh());  // nobody signed in
        QVERIFY(env->server->requests().isEmpty());
        env->signIn("o1", "u1", "");
        serveAll();
        runTask(data->refresh());
        QCOMPARE(env->server->count("GET", "/api/v1/inventory/reserved"), 0);
        QCOMPARE(env->server->count("GET", "/api/v1/loyalty/program"), 1);
    }

    // Two overlapping calls share one run: both callers resume, yet the server sees a single
    // loyalty request.
    void singleRefresh()
    {
        env->signIn();
        serveAll();
        // The 150 ms delay keeps the first run open while the second call is made.
        env->server->on("GET", "/api/v1/loyalty/program", FakeReply::json(obj("{}")).after(150));
        bool a = false, b = false;
        // The coroutine reaches its captured this through the lambda object, so the lambda has to
        // stay alive until both calls end. A temporary lambda would leave it dangling.
        auto wait = [this](bool& flag) -> QCoro::Task<> {
            co_await data->refresh();
            flag = true;
        };
        auto first = wait(a);
        auto second = wait(b);
        QVERIFY(QTest::qWaitFor([&] { return a && b; }, KESTROVA_TRY_TIMEOUT));
        QCOMPARE(env->server->count("GET", "/api/v1/loyalty/program"), 1);
    }

    // Clearing the catalog forgets the till data and its document; a
    // refresh under way then keeps nothing of the old shop.
    void clearedWithTheCatalog()
    {
        env->signIn();
        serveAll();
        runTask(data->refresh());
        QVERIFY(env->docExists("till_data"));
        env->server->on("GET", "/api/v1/loyalty/program", FakeReply::json(obj("{}")).after(300));
        auto running = data->refresh();
        // Clearing has to fall inside the run, so wait until a request of this second refresh has
        // arrived; its loyalty answer is still held back.
        QVERIFY(env->server->waitForRequests(int(env->server->requests().size()) + 1));
        QSignalSpy changed(data.get(), &TillData::changed);
        runTask(env->store->clearCatalog());
        QVERIFY(data->reserved().isEmpty() && !data->loyalty());
        QVERIFY(!env->docExists("till_data"));
        QVERIFY(QTest::qWaitFor([&] { return !data->refreshing(); }, KESTROVA_TRY_TIMEOUT));
        // Checked again once the late answer is in, since that is the moment when old data could
        // return to memory or to disk.
        QVERIFY(data->reserved().isEmpty());
        QVERIFY(!env->docExists("till_data"));
        QCOMPARE(changed.count(), 0);
    }

    // Dead variants come from the server's answer to a list of ids. Duplicates are dropped before
    // sending with the order kept, and a numeric id in the answer, here 7, matches as the string
    // "7".
    void validate()
    {
        env->signIn();
        env->server->on("POST", "/api/v1/products/validate-variants", FakeReply::json(obj(R"({"dead":["v2",7]})")));
        QSignalSpy changed(data.get(), &TillData::changed);
        runTask(data->validate({"v1", "v2", "v1", "7"}));
        QCOMPARE(env->server->last()->json().toObject(), obj(R"({"variantIds":["v1","v2","7"]})"));
        QCOMPARE(data->dead(), (QSet<QString>{"v2", "7"}));
        QCOMPARE(changed.count(), 1);

        runTask(data->validate({"v2", "7"}));  // the same answer: no notification
        QCOMPARE(changed.count(), 1);
        env->server->on("POST", "/api/v1/products/validate-variants", FakeReply::close());
        runTask(data->validate({"v9"}));  // a failure keeps the last answer
        QCOMPARE(data->dead().size(), 2);
        QCOMPARE(changed.count(), 1);

        // The server still has the failing reply, so the emptied set cannot come from an answer:
        // an empty list clears the dead variants by itself. The set goes from two entries to none,
        // which counts as a change.
        runTask(data->validate({}));
        QVERIFY(data->dead().isEmpty());
        QCOMPARE(changed.count(), 2);
        runTask(data->validate({}));
        QCOMPARE(changed.count(), 2);
    }

    // The till data is the session's own: another shop's or user's, in
    // memory or saved, is never shown, also after a session that expired
    // (signed out without clearing the catalog).
    void dataOfAnotherSession_data()
    {
        QTest::addColumn<QString>("org");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("expired");
        QTest::newRow("another shop") << "o2" << "u1" << false;
        QTest::newRow("another user") << "o1" << "u2" << false;
        QTest::newRow("another shop after expiry") << "o2" << "u1" << true;
        QTest::newRow("same session after expiry") << "o1" << "u1" << true;
    }
    void dataOfAnotherSession()
    {
        QFETCH(QString, org);
        QFETCH(QString, user);
        QFETCH(bool, expired);
        const bool same = org == "o1" && user == "u1";
        env->signIn();
        serveAll();
        runTask(data->refresh());
        QVERIFY(data->loyalty());
        QCOMPARE(env->doc("till_data").toObject().value("owner").toObject(), obj(R"({"orgId":"o1","userId":"u1"})"));

        if (expired) runTask(core::Session::instance().signOut());  // the catalog stays
        env->signIn(org, user);
        // Signing out empties the memory even if the same user returns: that row expects nothing
        // here, but finds its data again through the load below.
        QCOMPARE(bool(data->loyalty()), same && !expired);
        QCOMPARE(data->reservedOf("v1"), same && !expired ? 2.0 : 0.0);

        // A restart in that session: the saved data is read only when it is its own.
        TillData restarted(env->store);
        // A second object starts with empty memory, so what it shows can come only from the saved
        // document, whose owner is still o1 and u1.
        runTask(restarted.load());
        QCOMPARE(bool(restarted.loyalty()), same);
    }

    // A refresh whose answers arrive after the session changed keeps nothing.
    void refreshAnsweredAfterSwitch()
    {
        env->signIn();
        serveAll();
        env->server->on("GET", "/api/v1/loyalty/program", FakeReply::json(obj(R"({"isActive":true})")).after(300));
        auto running = data->refresh();
        // Two requests in, the run is under way with the loyalty answer held back for 300 ms, so
        // the switch to o2 comes before the refresh can finish.
        QVERIFY(env->server->waitForRequests(2));
        env->signIn("o2", "u1");
        QVERIFY(QTest::qWaitFor([&] { return !data->refreshing(); }, KESTROVA_TRY_TIMEOUT));
        QVERIFY(!data->loyalty());
        QVERIFY(data->reserved().isEmpty());
    }
};

KESTROVA_TEST_GUILESS(TillDataTest)
#include "test_till_data.moc"
