/*
 * Drives the bouquet models and the API client through real requests to a development server that
 * lives inside the test, with no widgets involved. Before a test, init builds a new server from
 * the demo fixture, signs in as the shop's owner and syncs the store, so a test may spend stock
 * without touching the next one. The tests build a request with a form or recipe, send it, and
 * compare the answer with the stock and records the server then holds. The singletons for the API,
 * session and store are shared by the whole process, so cleanup signs out before the server goes.
 */
#include "test_registry.h"

#include "bouquets/bouquet_form.h"
#include "bouquets/bouquet_ops.h"
#include "bouquets/generated_bouquets.h"
#include "bouquets/ready_bouquet.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/session.h"
#include "core/store.h"
#include "core/translations.h"
#include "demo_env.h"
#include "dev_server.h"
#include "fake_platform.h"
#include "run_task.h"

#include <QJsonArray>
#include <QtTest>

using testsupport::runTask;
using namespace bouquets;

// The bouquets' roads on the development server's demo flower shop: ready
// bouquets assembled from stock (and refused with the stems that are short),
// their operations, a listing's bouquet sold at the till, and a generated
// bouquet edited, cancelled and assembled.
class BouquetRoadTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::FakePlatform> platform;
    std::unique_ptr<testsupport::DevServer> server;

    // The role alone does not settle which login is used: the shop's name must match as well,
    // because the ids the tests use belong to that one shop.
    void signIn(const QString& role)
    {
        const bool signedIn = testsupport::signInAsDemo(server->api(), [&role](const testsupport::DevApi::DemoLogin& login) {
            return login.role == role && login.orgName == QLatin1String("Lilac Petal Flowers");
        });
        if (!signedIn) QFAIL("no such demo login");
    }
    // Reads the number from the server's own data and not from the store, so a test can compare
    // stock before and after a request without a sync. It needs a signed-in session, which
    // supplies the location.
    double stemStock(const QString& variantId)
    {
        return server->api().stockOf(QStringLiteral("org-demo"), variantId, core::Session::instance().locationId());
    }

private Q_SLOTS:
    void init()
    {
        // The order counts: the server has to be listening before its base URL is given to the
        // client, the sign-in must come before the sync, and the store must be filled before a
        // test asks it for a variant.
        platform = std::make_unique<testsupport::FakePlatform>();
        server = std::make_unique<testsupport::DevServer>(testsupport::DevApi::readFixture(testsupport::DevApi::demoFixturePath()));
        QVERIFY(server->start());
        core::Api::instance().setBaseUrl(server->baseUrl());
        signIn(QStringLiteral("owner"));
        runTask(core::Store::instance().sync());
    }
    void cleanup()
    {
        runTask(core::Session::instance().signOut());
        server.reset();
    }

    void assembleThreeAndOperate()
    {
        core::Store& store = core::Store::instance();
        AssemblyForm form;
        QVERIFY(form.add(store.byVariant(QStringLiteral("var-004-1"))));  // tulip, red
        QVERIFY(form.add(store.byVariant(QStringLiteral("var-025-1"))));  // ribbon
        // A variant already on the form is refused, so the body below has two components and not
        // three.
        QVERIFY(!form.add(store.byVariant(QStringLiteral("var-004-1"))));
        // Only the tulips get a quantity. The ribbon keeps the 1 its line opened with, which shows
        // up in the expected body.
        form.lines[0].qtyText = QStringLiteral("7");
        form.typePrice(QStringLiteral("95000"));
        form.copiesText = QStringLiteral("3");
        form.name = QStringLiteral("  Red tulips ");
        QVERIFY(!form.problem());
        const double tulipsBefore = stemStock(QStringLiteral("var-004-1"));
        const QJsonObject body = form.body();
        // Whole objects are compared, so a missing or extra key fails too. The typed texts must
        // come out as numbers, and the name without its outer spaces.
        QCOMPARE(body, QJsonDocument::fromJson(R"({"name":"Red tulips","price":95000,"locationId":"loc-main",
            "components":[{"variantId":"var-004-1","quantity":7},{"variantId":"var-025-1","quantity":1}],"copies":3})").object());
        auto created = core::Api::instance().post(QStringLiteral("/composites"), body);
        const QJsonObject answer = runTask(std::move(created)).toObject();
        // Quantities are per bouquet: 7 tulips × 3 copies take 21 from stock.
        QCOMPARE(stemStock(QStringLiteral("var-004-1")), tulipsBefore - 21);

        const QList<QJsonObject> available = runTask(fetchReadyBouquets(QStringLiteral("available")));
        // Looked up by id, since the demo shop has ready bouquets of its own in this list.
        const auto it = std::find_if(available.begin(), available.end(),
                                     [&](const QJsonObject& r) { return r.value("id") == answer.value("id"); });
        QVERIFY(it != available.end());
        const ReadyBouquet b = ReadyBouquet::fromJson(*it);
        QCOMPARE(b.stock, 3.0);
        QCOMPARE(b.price, 95000.0);
        QCOMPARE(b.components.size(), 2);

        // The composite is a product of the catalog: the till can sell it.
        runTask(store.sync());
        QVERIFY(store.byVariant(b.variantId));

        BouquetOps ops(*it);
        int syncs = 0;
        // A counter stands in for the real store sync. Rename, restock, price change and
        // disassembly each ask for one, which makes the 4 expected below.
        ops.syncStore = [&syncs] { ++syncs; };
        QVERIFY(!runTask(ops.rename(QStringLiteral("Tulip trio"))).error);
        QCOMPARE(ops.record.value("name").toString(), QStringLiteral("Tulip trio"));
        QVERIFY(!runTask(ops.restock(2)).error);
        // Restocking adds to what is there: 3 assembled + 2 more = 5.
        QCOMPARE(ops.record.value("stock").toDouble(), 5.0);
        QVERIFY(!runTask(ops.setPrice(99000)).error);
        QCOMPARE(ops.record.value("price").toDouble(), 99000.0);
        const BouquetOps::Outcome apart = runTask(ops.disassemble());
        QVERIFY(apart.close);
        QCOMPARE(syncs, 4);
        QVERIFY(ops.changedAny);
        QVERIFY(ops.busy);  // a closing operation leaves the screen busy
        // A new object takes over the latest record, because the first one is still busy after its
        // closing operation.
        BouquetOps again(ops.record);
        again.syncStore = [] {};
        const BouquetOps::Outcome off = runTask(again.writeOff(QStringLiteral("wilted")));
        QVERIFY(off.close);
        const QList<QJsonObject> written = runTask(fetchReadyBouquets(QStringLiteral("written_off")));
        QVERIFY(std::any_of(written.begin(), written.end(), [&](const QJsonObject& r) { return r.value("id") == answer.value("id"); }));
    }

    void refusedAssemblyNamesTheShortStems()
    {
        AssemblyForm form;
        form.add(core::Store::instance().byVariant(QStringLiteral("var-012-1")));  // hydrangea
        form.lines[0].qtyText = QStringLiteral("500");
        form.typePrice(QStringLiteral("1000000"));
        auto created = core::Api::instance().post(QStringLiteral("/composites"), form.body());
        // The refusal is the expected result, so the outcome is kept for inspection. The type
        // check comes first because the lines after it dereference the exception.
        const auto outcome = testsupport::outcomeOf(std::move(created));
        QVERIFY(!outcome.ok());
        QVERIFY2(outcome.errorAs<core::ApiException>(), "the step did not fail as expected (or did not end in time)");
        QCOMPARE(outcome.errorAs<core::ApiException>()->status(), 422);
        QVERIFY(outcome.errorAs<core::ApiException>()->message().contains(QStringLiteral("Hydrangea")));
        // The copies fault: zero or negative copies never go out.
        form.lines[0].qtyText = QStringLiteral("1");
        form.copiesText = QStringLiteral("0");
        QCOMPARE(form.problem().value_or(QString()), core::tr(QStringLiteral("qty_required")));
        form.copiesText = QStringLiteral("-2");
        QVERIFY(form.problem());
        // Blank copies are no fault: they count as one, and the body sends 1.
        form.copiesText = QStringLiteral("");
        QVERIFY(!form.problem());
        QCOMPARE(form.body().value("copies").toDouble(), 1.0);
    }

    void listingBouquetIsAssembledForTheTill()
    {
        core::Store& store = core::Store::instance();
        QVERIFY(!store.bouquets().isEmpty());
        const double before = stemStock(QStringLiteral("var-004-1"));
        const QList<core::Store::BouquetRequest> requests{{QStringLiteral("bl-002"), 2}};
        auto assembling = store.assembleBouquets(requests, core::Session::instance().locationId());
        const QHash<QString, QString> variants = runTask(std::move(assembling));
        QVERIFY(!variants.value(QStringLiteral("bl-002")).isEmpty());
        // Two bouquets take 30 tulips together, which is 15 for each.
        QCOMPARE(stemStock(QStringLiteral("var-004-1")), before - 30);
    }

    void generatedBouquetEditedCancelledAndAssembled()
    {
        auto loading = core::Api::instance().get(QStringLiteral("/generated-bouquets/by-order/ord-demo-1"));
        const QJsonArray list = runTask(std::move(loading)).toArray();
        QCOMPARE(list.size(), 2);
        const QJsonObject record = list.first().toObject();

        // Edits work on copies: a cancelled edit leaves the record as it was.
        GeneratedRecipe recipe(record);
        QVERIFY(!recipe.priceEdited);  // 336 000 is the cost of the lines
        recipe.plus(0);
        recipe.minus(2);
        recipe.minus(2);
        recipe.remove(1);
        QCOMPARE(record.value("recipe").toArray().at(0).toObject().value("quantity").toDouble(), 7.0);
        QCOMPARE(record.value("recipe").toArray().size(), 3);
        QCOMPARE(recipe.priceText, QStringLiteral("190 000"));  // 8 × 22 000 + 1 × 14 000
        // Characters that are not digits are dropped and the rest is grouped again. From here the
        // typed price stands: the next plus makes the lines cost 9 × 22 000 + 14 000 = 212 000,
        // yet the price stays 250 000.
        recipe.typePrice(QStringLiteral("2a50 000"));
        QCOMPARE(recipe.priceText, QStringLiteral("250 000"));
        recipe.plus(0);
        QCOMPARE(recipe.priceText, QStringLiteral("250 000"));
        QCOMPARE(recipe.body(), QJsonDocument::fromJson(R"({"components":[{"variantId":"var-003-1","quantity":9},
            {"variantId":"var-017-1","quantity":1}],"priceTotal":250000})").object());

        const QString path = QStringLiteral("/generated-bouquets/gb-demo-1/recipe");
        auto saving = core::Api::instance().patch(path, recipe.body(), false);
        const QJsonObject saved = runTask(std::move(saving)).toObject();
        QCOMPARE(saved.value("priceTotal").toDouble(), 250000.0);

        auto assembling = core::Api::instance().post(QStringLiteral("/generated-bouquets/gb-demo-1/assemble"),
                                                     QJsonObject{{"locationId", core::Session::instance().locationId()}}, {.queue = false});
        runTask(std::move(assembling));
        // The order's bouquets are fetched again, so the status checked is the one the server
        // kept.
        auto reloading = core::Api::instance().get(QStringLiteral("/generated-bouquets/by-order/ord-demo-1"));
        QCOMPARE(runTask(std::move(reloading)).toArray().first().toObject().value("status").toString(), QStringLiteral("assembled"));
    }
};

// Q_OBJECT in a .cpp needs the moc output included after the class, or its meta-object has no
// definition to link to.
KESTROVA_TEST(BouquetRoadTest)
#include "test_bouquet_road.moc"
