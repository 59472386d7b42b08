// The catalog store: its documents, the sync, the lookups and clearing.

#include "test_registry.h"
#include "store_env.h"

#include "core/session.h"

using core::Session;
using namespace storetest;

namespace {

// The pair that says whose catalog or sale this is. Tests compare it whole with the owner the
// store writes, so a third key in the written object would fail them too.
QJsonObject ownerOf(const QString& org, const QString& user)
{
    return {{QStringLiteral("orgId"), org}, {QStringLiteral("userId"), user}};
}

// A stored catalog of three products, owned by o1/u1.
QJsonObject storedCatalog(const QJsonObject& owner = ownerOf("o1", "u1"))
{
    QJsonObject doc;
    // Three products give four items, since p3 has two variants. SKU-9 is the SKU of v1 and the
    // barcode of v2, which sets up the shared-code lookup, and v4 has neither an SKU nor
    // inventory. Tests that replace parts of this text rely on the names and ids in it.
    doc.insert("products", QJsonArray{
                               obj(R"({"id":"p1","name":"tulip","variants":[{"id":"v1","sku":"SKU-9","inventory":[{"locationId":"L1","quantity":10}]}]})"),
                               obj(R"({"id":"p2","name":"Aster","variants":[{"id":"v2","barcode":"SKU-9","inventory":[{"locationId":"L1","quantity":5}]}]})"),
                               obj(R"({"id":"p3","name":"Rose","hasVariants":true,"variants":[{"id":"v3","name":"Red","barcode":"111","inventory":[{"locationId":"L1","quantity":2}]},{"id":"v4","name":"White","barcode":"222"}]})"),
                           });
    // Of the three methods "cash" says nothing about isActive, "card" is switched off and "qr" is
    // switched on, so the list of active ones has to treat a missing flag as active.
    doc.insert("paymentMethods", arr(R"([{"id":"cash"},{"id":"card","isActive":false},{"id":"qr","isActive":true}])"));
    doc.insert("locations", arr(R"([{"id":"L1"}])"));
    doc.insert("customers", arr(R"([{"id":"c1","name":"Ann"}])"));
    doc.insert("bouquets", arr("[]"));
    doc.insert("orgSettings", obj(R"({"shiftsEnabled":true})"));
    doc.insert("shift", obj(R"({"id":"s1"})"));
    doc.insert("syncedAt", "2025-03-01T10:20:30.456");
    doc.insert("owner", owner);
    return doc;
}

// A sale as it lies in the outbox document. The default owner is that of storedCatalog(), so the
// sale counts against that stock; signed in as anyone else, the store neither lists it nor takes
// it off.
QJsonObject waitingSale(const QString& id, const QString& variant, double quantity, const QJsonObject& owner = ownerOf("o1", "u1"))
{
    QJsonObject sale = StoreEnv::sale(variant, quantity);
    sale.insert("clientId", id);
    sale.insert("_owner", owner);
    return sale;
}

// Titles in the order items() returns them, so a comparison checks the sorting as well as the
// contents.
QStringList titles(const core::Store& store)
{
    QStringList out;
    for (const auto& item : store.items()) out << item->title();
    return out;
}

}  // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so documents,
// server replies and the store start afresh. Session and Api are reached through instance()
// instead of env, which is why the tests set the user or the token themselves.
class StoreCatalogTest : public QObject {
    Q_OBJECT
    std::unique_ptr<StoreEnv> env;

private Q_SLOTS:
    void init() { env = std::make_unique<StoreEnv>(); }
    // Runs after a failed check too, so a test that returns early doesn't leave its store alive
    // until the next init().
    void cleanup() { env.reset(); }

    // After a restart the stored catalog is shown at once, sorted by title,
    // with the stock of the sales that still wait taken off.
    void startFromStoredCatalog()
    {
        env->signIn();
        env->putDoc("catalog", storedCatalog());
        // Two sales of v1 take 3 and 2 off the stored 10, leaving 5. The one sale of v3 takes 5
        // off 2, leaving -3. Both sales of v1 have to be counted, not just the last.
        env->putDoc("outbox", QJsonArray{waitingSale("s1", "v1", 3), waitingSale("s2", "v1", 2),
                                         waitingSale("s3", "v3", 5)});
        env->server->on("GET", "/api/v1/products", FakeReply::close());  // the sync gets nowhere
        // Set up before start(), because a signal sent while the catalog is being loaded would
        // otherwise go uncounted.
        QSignalSpy changed(env->store, &core::Store::changed);
        runTask(env->store->start());
        QVERIFY(changed.count() >= 1);

        // A variant with a name is shown as "product, variant", one without a name by the product
        // alone.
        QCOMPARE(titles(*env->store), (QStringList{"Aster", "Rose, Red", "Rose, White", "tulip"}));
        QCOMPARE(env->stockOf("v1"), 5.0);
        QCOMPARE(env->stockOf("v3"), -3.0);  // stock may become negative
        // The stored text names no time zone, so it is read as local time, which is also what this
        // QDateTime constructor assumes. The milliseconds have to survive the reading.
        QCOMPARE(env->store->syncedAt(), QDateTime(QDate(2025, 3, 1), QTime(10, 20, 30, 456)));
        QCOMPARE(env->store->shift()->value("id").toString(), QString("s1"));
        QVERIFY(env->store->shiftsEnabled());
        QCOMPARE(env->store->customers().size(), 1);
        QCOMPARE(env->store->outbox().size(), 3);
        QCOMPARE(env->calls->loads, 1);
        // The ticker has to run although the server drops the products request: its next tick is
        // what tries the sync again.
        QVERIFY(env->ticker->active());
        QCOMPARE(env->ticker->interval, std::chrono::milliseconds(120000));

        // Lookups: trimmed codes, exact comparison, the earlier item wins when
        // one item's barcode and another's SKU are the same code.
        QCOMPARE(env->store->byBarcode("  111 ")->variantId, QString("v3"));
        QCOMPARE(env->store->byBarcode("SKU-9")->variantId, QString("v2"));  // "Aster" sorts before "tulip"
        QVERIFY(!env->store->byBarcode("sku-9"));
        // A code of blanks is empty once trimmed. It must find nothing, though v4, for one, has no
        // barcode equal to its SKU or any SKU at all that could tell an empty code from a missing
        // one.
        QVERIFY(!env->store->byBarcode("   "));
        QCOMPARE(env->store->byVariant("v4")->title(), QString("Rose, White"));
        QVERIFY(!env->store->byVariant("nope"));
        QStringList methods;
        // "cash" is in the result without an isActive entry; just the explicit false of "card"
        // keeps a method out.
        for (const auto& m : env->store->activePaymentMethods()) methods << m.value("id").toString();
        QCOMPARE(methods, (QStringList{"cash", "qr"}));
    }

    // A stored catalog is shown only to the organisation and user that
    // stored it; the queued sales of others leave the stock alone.
    void storedCatalogOfAnotherOwner_data()
    {
        QTest::addColumn<QString>("org");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("shown");
        // The stored owner is o1/u1 in each row and the signed-in user varies. The second and
        // third rows change one half of the pair each, so a check of the shop alone or the user
        // alone would fail one of them.
        QTest::newRow("same shop and user") << "o1" << "u1" << true;
        QTest::newRow("another shop") << "o2" << "u1" << false;
        QTest::newRow("another user of the shop") << "o1" << "u2" << false;
    }
    void storedCatalogOfAnotherOwner()
    {
        QFETCH(QString, org);
        QFETCH(QString, user);
        QFETCH(bool, shown);
        env->signIn(org, user);
        env->putDoc("catalog", storedCatalog());
        env->putDoc("outbox", QJsonArray{waitingSale("s1", "v1", 3)});
        // With an empty token sync() returns before any request, so what the store shows can come
        // from the documents alone. The line stays after signIn, so that no token from the sign-in
        // is left.
        core::Api::instance().setToken(QString());  // no sync
        runTask(env->store->start());
        QCOMPARE(env->store->items().size(), shown ? 4 : 0);
        QCOMPARE(env->store->shift().has_value(), shown);
        QCOMPARE(env->store->orgSettings().isEmpty(), !shown);
        // The queue is filtered by owner as well: for another shop or user the waiting sale is not
        // listed.
        QCOMPARE(env->store->outbox().size(), shown ? 1 : 0);
        // The stored 10 less the 3 of the waiting sale.
        if (shown) QCOMPARE(env->stockOf("v1"), 7.0);
    }

    // The catalog read ahead at the program's start is what the start shows,
    // unless the catalog was cleared or the user changed since.
    void readAheadIsTakenWhileCurrent_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("nothing") << "" << QStringList{"Aster", "Rose, Red", "Rose, White", "tulip"};
        QTest::newRow("catalog cleared") << "clear" << QStringList{};
        QTest::newRow("another user") << "user" << QStringList{"Lily"};
    }
    // The change happens between readAhead() and start(), when the store may already hold a
    // catalog that is no longer the right one. The token is empty throughout, so the server can't
    // cover up a stale result.
    void readAheadIsTakenWhileCurrent()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QStringList, shown);
        env->signIn();
        env->putDoc("catalog", storedCatalog());
        core::Api::instance().setToken(QString());  // no sync
        env->store->readAhead();
        if (meanwhile == "clear") {
            // This removes the document too, so if start() still showed four titles, they could
            // have come from nowhere but the earlier read.
            runTask(env->store->clearCatalog());
        } else if (meanwhile == "user") {
            // The new user gets a document of their own with one product. The four old titles
            // would mean the earlier read was used for the wrong user; an empty list would mean it
            // was dropped but the document not read again.
            env->signIn("o1", "u2");
            core::Api::instance().setToken(QString());
            QJsonObject doc = storedCatalog(ownerOf("o1", "u2"));
            doc.insert("products", QJsonArray{obj(R"({"id":"p9","name":"Lily","variants":[{"id":"v9"}]})")});
            env->putDoc("catalog", doc);
        }
        runTask(env->store->start());
        QCOMPARE(titles(*env->store), shown);
    }

    // A long catalog is sorted in parts: the whole comes out as one sort
    // would give it, equal titles in the catalog's order wherever they are,
    // and a code shared by several items finds the first of them.
    void longCatalogSortsAsOne()
    {
        // The names are picked for the comparison: "rose" and "Rose" tie once lowered, "ROSE "
        // with its blank comes after them, and the accented names follow "Zinnia" by character
        // code. The two long names differ after their sixteenth letter, with "10" before "2" as
        // plain text, and the empty name comes first.
        const QStringList names{QStringLiteral("rose"), QStringLiteral("Rose"), QStringLiteral("ROSE "),
                                QStringLiteral("Éclair"), QStringLiteral("éclair b"), QStringLiteral("Zinnia"),
                                QStringLiteral("a name longer than sixteen letters 2"),
                                QStringLiteral("a name longer than sixteen letters 10"), QString()};
        QJsonArray products;
        for (int i = 0; i < 30000; ++i) {
            // 30000 variants share 4999 SKUs, so each code belongs to six or seven of them. Each
            // third variant also gets a barcode from the same range: v3 has SKU S3 and barcode
            // S21, which is the SKU of v21 as well.
            QJsonObject variant{{"id", QStringLiteral("v%1").arg(i)}, {"sku", QStringLiteral("S%1").arg(i % 4999)}};
            if (i % 3 == 0) variant.insert("barcode", QStringLiteral("S%1").arg((i * 7) % 4999));
            products.append(QJsonObject{{"id", QStringLiteral("p%1").arg(i)},
                                        {"name", names.at((i * 7 + i / 1000) % names.size())},
                                        {"variants", QJsonArray{variant}}});
        }
        QJsonObject doc = storedCatalog();
        doc.insert("products", products);
        env->signIn();
        env->putDoc("catalog", doc);
        core::Api::instance().setToken(QString());  // no sync
        runTask(env->store->start());

        const QList<core::ItemPtr> items = env->store->items();
        QCOMPARE(items.size(), qsizetype(products.size()));
        QStringList expected;
        for (int i = 0; i < products.size(); ++i) expected << QStringLiteral("v%1").arg(i);
        // The reference order: variant ids in catalog order, sorted by lowered name. The sort has
        // to be a stable one, since equal titles must stay in catalog order and std::sort would
        // not promise that.
        std::stable_sort(expected.begin(), expected.end(), [&](const QString& a, const QString& b) {
            const auto titleOf = [&](const QString& v) {
                // The number in the variant id is the index of its product, so "v123" leads back
                // to products.at(123).
                return products.at(v.mid(1).toInt()).toObject().value("name").toString().toLower();
            };
            return titleOf(a) < titleOf(b);
        });
        QStringList got;
        for (const auto& item : items) got << item->variantId;
        QCOMPARE(got, expected);

        // The expected item is found by walking the sorted list and taking the first whose SKU or
        // barcode matches, with no preference between the two. The lookup has to agree with that
        // walk.
        for (const QString code : {QStringLiteral("S0"), QStringLiteral("S7"), QStringLiteral("S4998")}) {
            core::ItemPtr first;
            for (const auto& item : items)
                if ((item->sku && *item->sku == code) || (item->barcode && *item->barcode == code)) {
                    first = item;
                    break;
                }
            QVERIFY(first);
            QCOMPARE(env->store->byBarcode(code)->variantId, first->variantId);
        }
        QCOMPARE(env->store->byVariant("v29999")->variantId, QString("v29999"));
    }

    // The same document shows four items when its owner matches. A missing owner counts as a
    // stranger, not as a catalog open to whoever signs in.
    void storedCatalogWithoutOwnerIsNotShown()
    {
        env->signIn();
        QJsonObject doc = storedCatalog();
        doc.remove("owner");
        env->putDoc("catalog", doc);
        core::Api::instance().setToken(QString());
        runTask(env->store->start());
        QVERIFY(env->store->items().isEmpty());
    }

    // A stored catalog with one damaged byte or escape is refused whole,
    // not read half: nothing of it is shown, the file is kept aside and the
    // sync writes the server's catalog in its place.
    void damagedStoredCatalogIsSetAside_data()
    {
        // The damage is done to the text of the file, because a QJsonObject could not hold such
        // bytes. 0xFF and 0xFE never occur in UTF-8, 0xC3 needs a continuation byte where "n"
        // follows, and ZZZZ are not hex digits.
        QTest::addColumn<QByteArray>("find");
        QTest::addColumn<QByteArray>("replace");
        QTest::newRow("bad byte in a payment method") << QByteArray(R"("id":"qr")") << QByteArray("\"id\":\"q\xFFr\"");
        QTest::newRow("bad byte in a customer") << QByteArray(R"("name":"Ann")") << QByteArray("\"name\":\"A\xC3n\"");
        QTest::newRow("bad byte in a product name") << QByteArray(R"("name":"Aster")") << QByteArray("\"name\":\"As\xFEter\"");
        QTest::newRow("bad escape in a product name") << QByteArray(R"("name":"Rose")") << QByteArray("\"name\":\"R\\uZZZZ\"");
        // 1024 brackets inside the root object make 1025 levels, one more than Qt's JSON parser
        // accepts. The text is otherwise well formed.
        QTest::newRow("empty list too deep") << QByteArray(R"("bouquets":[])")
                                             << QByteArray(R"("bouquets":)") + QByteArray(1024, '[') + QByteArray(1024, ']');
    }
    void damagedStoredCatalogIsSetAside()
    {
        QFETCH(QByteArray, find);
        QFETCH(QByteArray, replace);
        env->signIn();
        env->putDoc("catalog", storedCatalog());
        QFile file(env->docPath("catalog"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        // The search texts depend on how the document is written, for instance without blanks
        // after a colon. If one weren't found, replace() would change nothing and the checks below
        // would fail for a misleading reason.
        QVERIFY(text.contains(find));
        text.replace(find, replace);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();

        core::Api::instance().setToken(QString());  // no sync yet
        runTask(env->store->start());
        // The damage sits in one place, yet each list is checked, because the parts before and
        // after that place must not be shown either.
        QVERIFY(env->store->items().isEmpty());
        QVERIFY(env->store->paymentMethods().isEmpty());
        QVERIFY(env->store->customers().isEmpty());
        QVERIFY(!env->store->shift());
        QVERIFY(!env->docExists("catalog"));
        // The copy lies in the same folder under a name with a varying part, hence the pattern.
        // Exactly one is expected, and it must hold the damaged text byte for byte.
        const QStringList aside = QDir(QFileInfo(env->docPath("catalog")).path())
                                      .entryList({"catalog.unreadable-*.json"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(QFileInfo(env->docPath("catalog")).path() + "/" + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), text);

        // With the token back the sync can run. Nothing was in memory, so the lists checked next
        // come from the server, and the document is there again under its usual name.
        core::Api::instance().setToken("tok-o1u1");
        env->serveCatalog(QJsonArray{StoreEnv::product("1", "Rose", 4, "111")});
        runTask(env->store->sync());
        QCOMPARE(env->store->items().size(), 1);
        QCOMPARE(env->store->paymentMethods().size(), 3);
        QCOMPARE(env->doc("catalog").toObject().value("products").toArray().size(), 1);
    }

    // A complete sync replaces the lists, writes the catalog with its owner
    // and starts the warm-up.
    void completeSync_data()
    {
        QTest::addColumn<QString>("storeType");
        QTest::addColumn<QStringList>("bouquets");
        QTest::newRow("flower shop") << "flowers" << QStringList{"b1", "b3"};
        QTest::newRow("other shop") << "shop" << QStringList{};
    }
    void completeSync()
    {
        QFETCH(QString, storeType);
        QFETCH(QStringList, bouquets);
        // The store type is what differs between the rows; the server is set up alike for both. A
        // shop of another type must not even ask for the bouquet listings.
        env->signIn("o1", "u1", "L1", storeType);
        // These settings don't mention shiftsEnabled, which counts as off. That is why no request
        // for the current shift is expected further down.
        env->serveCatalog(QJsonArray{StoreEnv::product("1", "Rose", 4, "111")}, obj(R"({"currency":"UZS"})"));
        env->startSynced();

        core::Store& store = *env->store;
        QVERIFY(store.online());
        QVERIFY(!store.syncing());
        QVERIFY(store.syncedAt().isValid());
        QCOMPARE(store.items().size(), 1);
        QCOMPARE(store.byBarcode("111")->title(), QString("Rose"));
        QCOMPARE(store.paymentMethods().size(), 3);
        QCOMPARE(store.orgSettings(), obj(R"({"currency":"UZS"})"));
        QStringList listings;
        for (const auto& b : store.bouquets()) listings << b.value("id").toString();
        QCOMPARE(listings, bouquets);
        QCOMPARE(env->server->count("GET", "/api/v1/bouquet-listings"), storeType == "flowers" ? 1 : 0);
        // Every list is read past the response cache, page by page.
        const auto productReads = env->server->requests("GET", "/api/v1/products");
        // One product is far fewer than the 200 asked for, so the first page is also the last and
        // no second request follows.
        QCOMPARE(productReads.size(), 1);
        QCOMPARE(productReads[0].query.queryItemValue("limit"), QString("200"));
        // Shifts are off: no shift is asked for.
        QCOMPARE(env->server->count("GET", "/api/v1/shifts/current"), 0);
        QVERIFY(!store.shift());

        const QJsonObject doc = env->doc("catalog").toObject();
        QCOMPARE(doc.value("products").toArray().size(), 1);
        QCOMPARE(doc.value("owner").toObject(), ownerOf("o1", "u1"));
        // The missing shift is written as an explicit null. Had the key been left out, value()
        // would give an undefined value, which is not equal to null.
        QCOMPARE(doc.value("shift"), QJsonValue(QJsonValue::Null));
        // Written with milliseconds, so the time read back equals the one in memory exactly.
        QCOMPARE(QDateTime::fromString(doc.value("syncedAt").toString(), Qt::ISODateWithMs), store.syncedAt());
        // One warm-up, told whether this is a flower shop and which location the till works for.
        QCOMPARE(env->calls->warmUps, (QList<QPair<bool, QString>>{{storeType == "flowers", "L1"}}));
    }

    // The periodic tick syncs; two syncs asked for while one runs are one.
    void periodicAndSingleFlight()
    {
        env->signIn();
        env->serveCatalog(QJsonArray{StoreEnv::product("1", "Rose", 4)});
        // The 150 ms delay keeps the sync under way long enough for two more calls to arrive while
        // it runs.
        env->server->on("GET", "/api/v1/organizations/me", FakeReply::json(obj(R"({"settings":{}})")).after(150));
        env->startSynced();
        QCOMPARE(env->server->count("GET", "/api/v1/products"), 1);

        env->ticker->fire();
        QVERIFY(env->store->syncing());
        bool firstDone = false, secondDone = false;
        // The coroutine reads its captured this from the lambda object, so waitFor has to live
        // until both tasks end; the same goes for the flags passed by reference. A QCoro task
        // starts running when it is called, so both calls to sync() are made at once.
        auto waitFor = [this](bool& done) -> QCoro::Task<> {
            co_await env->store->sync();
            done = true;
        };
        auto first = waitFor(firstDone);
        auto second = waitFor(secondDone);
        QVERIFY(QTest::qWaitFor([&] { return firstDone && secondDone; }, 5000));
        // One read by the start and one by the tick. Both callers joined the running sync, and
        // both were resumed when it ended.
        QCOMPARE(env->server->count("GET", "/api/v1/products"), 2);
        QVERIFY(!env->store->syncing());
    }

    // How a failed sync leaves the flags.
    void failedSync_data()
    {
        QTest::addColumn<int>("status");  // 0: the connection drops
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("expired");
        // An error status is still an answer, so the till counts as online with 401 and 500. The
        // dropped connection alone puts it offline, and 401 alone marks the session as expired.
        QTest::newRow("no answer") << 0 << false << false;
        QTest::newRow("session expired") << 401 << true << true;
        QTest::newRow("server error") << 500 << true << false;
    }
    void failedSync()
    {
        QFETCH(int, status);
        QFETCH(bool, online);
        QFETCH(bool, expired);
        env->signIn();
        env->putDoc("catalog", storedCatalog());
        // The server offers an empty catalog and then fails on the customers. If the store took
        // over lists as they arrived, the four stored items would be gone.
        env->serveCatalog(QJsonArray{});
        env->server->on("GET", "/api/v1/customers", status ? FakeReply::error(status, "no") : FakeReply::close());
        env->startSynced();
        QCOMPARE(env->store->online(), online);
        QCOMPARE(env->store->sessionExpired(), expired);
        QVERIFY(!env->store->syncing());
        // The last known catalog stays, in memory and on disk.
        QCOMPARE(env->store->items().size(), 4);
        // Three products on disk stand for the four items in memory, as p3 has two variants.
        QCOMPARE(env->doc("catalog").toObject().value("products").toArray().size(), 3);
        QVERIFY(env->calls->warmUps.isEmpty());
    }

    // Other tests rely on this when they empty the token to keep start() away from the server.
    void syncWithoutTokenDoesNothing()
    {
        core::Api::instance().setToken(QString());
        QSignalSpy changed(env->store, &core::Store::changed);
        runTask(env->store->sync());
        QCOMPARE(changed.count(), 0);
        QVERIFY(env->server->requests().isEmpty());
    }

    // The location the till works for, after a complete sync.
    void locationChoice_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QByteArray>("locations");
        QTest::addColumn<QString>("chosen");
        // A location that still exists is kept, even when inactive and with an active default
        // beside it.
        QTest::newRow("current exists, inactive") << "L1" << QByteArray(R"([{"id":"L1","isActive":false},{"id":"L2","isDefault":true}])") << "L1";
        // L2 is marked as default but inactive, so it is passed over, and L3 wins over the plain
        // active L1.
        QTest::newRow("gone: the active default") << "L9" << QByteArray(R"([{"id":"L1"},{"id":"L2","isDefault":true,"isActive":false},{"id":"L3","isDefault":true}])") << "L3";
        QTest::newRow("gone: the first active") << "L9" << QByteArray(R"([{"id":"L1","isActive":false},{"id":"L2"},{"id":"L3"}])") << "L2";
        // With nothing active to move to, the old location stays set although the server no longer
        // lists it.
        QTest::newRow("gone, nothing active") << "L9" << QByteArray(R"([{"id":"L1","isActive":false}])") << "L9";
        // The id comes as a number and is kept as text.
        QTest::newRow("none set") << "" << QByteArray(R"([{"id":5}])") << "5";
    }
    void locationChoice()
    {
        QFETCH(QString, current);
        QFETCH(QByteArray, locations);
        QFETCH(QString, chosen);
        env->signIn("o1", "u1", current);
        env->serveCatalog(QJsonArray{}, {}, QJsonDocument::fromJson(locations).array());
        env->startSynced();
        QCOMPARE(Session::instance().locationId(), chosen);
    }

    // Clearing runs the hooks in order, forgets the catalog and its document
    // and keeps the queues.
    void clearCatalog()
    {
        env->signIn();
        env->putDoc("catalog", storedCatalog());
        env->putDoc("outbox", QJsonArray{waitingSale("s1", "v1", 3)});
        env->putDoc("rejected", QJsonArray{waitingSale("s0", "v1", 1)});
        env->putDoc("customer_outbox", arr(R"([{"clientId":"k1","name":"Bo","_owner":{"orgId":"o1","userId":"u1"}}])"));
        core::Api::instance().setToken(QString());
        runTask(env->store->start());
        QStringList order;
        env->store->addClearHook([&]() -> QCoro::Task<> { order << "first"; co_return; });
        env->store->addClearHook([&]() -> QCoro::Task<> { order << "second"; co_return; });
        // Created after start(), so the signals of loading are not taken for those of clearing.
        QSignalSpy changed(env->store, &core::Store::changed);

        runTask(env->store->clearCatalog());
        QCOMPARE(order, (QStringList{"first", "second"}));
        QVERIFY(changed.count() >= 1);
        // A ticker left running would start a sync for the catalog that was just cleared.
        QVERIFY(!env->ticker->active());
        QVERIFY(env->store->items().isEmpty() && env->store->products().isEmpty() && env->store->locations().isEmpty()
                && env->store->customers().isEmpty() && env->store->paymentMethods().isEmpty());
        // The lookup by variant has to be emptied along with the list, or it would still hand out
        // an item that is no longer shown.
        QVERIFY(!env->store->byVariant("v1"));
        QVERIFY(!env->store->syncedAt().isValid());
        QVERIFY(!env->docExists("catalog"));
        QCOMPARE(env->calls->clears, 1);
        // What waits to be sent stays, in memory and on disk.
        QCOMPARE(env->store->outbox().size(), 1);
        QCOMPARE(env->store->rejected().size(), 1);
        QCOMPARE(env->store->customerOutbox().size(), 1);
        QVERIFY(env->docExists("outbox") && env->docExists("rejected") && env->docExists("customer_outbox"));
        QVERIFY(env->store->shift().has_value());  // replaced by the next complete sync
    }

    // A sync under way when the shop is switched keeps nothing of the old
    // shop: no lists, no location, no document.
    void clearingDuringSyncDiscardsItsResults()
    {
        env->signIn("o1", "u1", "L9");
        env->serveCatalog(QJsonArray{StoreEnv::product("1", "Rose", 4)}, {},
                          arr(R"([{"id":"L1","isDefault":true}])"));
        // The delay leaves time to clear the catalog and change the session while the answer is
        // still to come.
        env->server->on("GET", "/api/v1/products", FakeReply::json(QJsonArray{StoreEnv::product("1", "Rose", 4)}).after(300));
        runTask(env->store->start());  // its sync now waits for the products
        QVERIFY(env->store->syncing());
        QVERIFY(env->server->waitForRequests(1));

        // The shop changes in this order: first the catalog goes, then the new session comes. The
        // old sync wakes up afterwards and finds the session of o2.
        runTask(env->store->clearCatalog());
        env->signIn("o2", "u1", "M1");  // the new shop
        // Waits until the late answer has been dealt with; checked any earlier, the lists would be
        // empty whatever the old sync did.
        QVERIFY(QTest::qWaitFor([&] { return !env->store->busy(); }, 5000));

        QVERIFY(env->store->items().isEmpty());
        QVERIFY(env->store->locations().isEmpty());
        QVERIFY(env->store->paymentMethods().isEmpty());
        QVERIFY(!env->docExists("catalog"));
        // The old shop lists one location, L1, as its default. Had the old sync still chosen a
        // location, M1 would be missing from that list and the till would have moved to L1.
        QCOMPARE(Session::instance().locationId(), QString("M1"));
        QVERIFY(!env->store->syncing());
        QVERIFY(env->calls->warmUps.isEmpty());

        // The new shop's own sync is not held up by the old one.
        env->serveCatalog(QJsonArray{StoreEnv::product("9", "Lily", 1)}, {}, arr(R"([{"id":"M1"}])"));
        runTask(env->store->sync());
        QCOMPARE(env->store->items().size(), 1);
        QCOMPARE(env->store->items()[0]->name, QString("Lily"));
        QCOMPARE(env->doc("catalog").toObject().value("owner").toObject(), ownerOf("o2", "u1"));
    }

    // The shop switched as a sync ends, before its catalog is written: the
    // old shop's products are neither served nor stored for the new one.
    void switchAsTheSyncEndsKeepsNothingOfIt()
    {
        env->signIn("o1", "u1", "L1");
        env->serveCatalog(QJsonArray{StoreEnv::product("1", "Rose", 4)});
        env->startSynced();
        env->server->on("GET", "/api/v1/products", FakeReply::json(QJsonArray{StoreEnv::product("2", "Tulip", 1)}));
        // The clearing begins inside a signal handler, which cannot wait for it, so the task is
        // kept here and finished after the sync.
        std::optional<QCoro::Task<>> clearing;
        bool switching = false;
        const auto switched = connect(env->store, &core::Store::changed, this, [&] {
            // Lets the signals sent during the sync pass and acts on the first one after it.
            // clearCatalog() emits changed itself, so the flag is set before that call; otherwise
            // the handler would enter itself again.
            if (switching || env->store->syncing()) return;
            switching = true;
            // What a switch of shops does: the catalog goes, the new session comes.
            clearing.emplace(env->store->clearCatalog());
            env->signIn("o2", "u1", "M1");
        });
        runTask(env->store->sync());
        // The handler refers to local variables of this test, and later signals have no business
        // switching again.
        disconnect(switched);
        // Proves that the switch took place. Without it the test could pass or fail with no switch
        // at all.
        QVERIFY(clearing);
        runTask(std::move(*clearing));
        QVERIFY(QTest::qWaitFor([&] { return !env->store->busy(); }, 5000));
        // Leaves a moment for a late write of the document, which would show up in the checks
        // below.
        QTest::qWait(50);
        QVERIFY(env->store->products().isEmpty());
        QVERIFY(env->store->items().isEmpty());
        // Either outcome is fine here: no document, or one that belongs to the new shop.
        if (env->docExists("catalog")) QCOMPARE(env->doc("catalog").toObject().value("owner").toObject(), ownerOf("o2", "u1"));
    }

    // A sign-out after an expired session keeps the catalog; the next start
    // of the same user shows it at once.
    void expiredSessionKeepsCatalog()
    {
        env->signIn();
        env->serveCatalog(QJsonArray{StoreEnv::product("1", "Rose", 4)});
        env->startSynced();
        // The later reply for the same path replaces the earlier one, so the second sync meets the
        // expired session.
        env->server->on("GET", "/api/v1/products", FakeReply::error(401, "expired"));
        runTask(env->store->sync());
        QVERIFY(env->store->sessionExpired());
        env->store->setSessionExpired(false);
        env->store->stop();
        runTask(Session::instance().signOut());
        QVERIFY(env->docExists("catalog"));

        env->signIn();
        // The connection drops, so the one item shown must come from the document that the
        // sign-out left in place.
        env->server->on("GET", "/api/v1/products", FakeReply::close());
        runTask(env->store->start());
        QCOMPARE(env->store->items().size(), 1);
    }
};

KESTROVA_TEST_GUILESS(StoreCatalogTest)
#include "test_store_catalog.moc"
