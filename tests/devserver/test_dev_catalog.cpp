/*
 * Runs the product editor, the store and the API client against a development server started
 * afresh for each test. Edits travel from the editor's form over HTTP to the server, and come back
 * to the store through the sync callback the test installs. Results are then read on both sides:
 * from the store's items, and from the server's own rows and stock. The API client and the session
 * are shared by the whole process, so init points the client at the new server and cleanup signs
 * out before that server goes away.
 */
#include "test_registry.h"
#include "catalog/product_editor.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/session.h"
#include "core/store.h"
#include "demo_env.h"
#include "dev_server.h"
#include "fake_platform.h"
#include "run_task.h"

#include <QJsonArray>
#include <QtTest>

#include <algorithm>

using testsupport::runTask;

// The catalog's paths on the development server, driven by the product
// editor over real HTTP: a product made in the editor reaches the catalog
// store and can be sold; seeded products name their unit; couriers never
// give their PIN back.
class DevCatalogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::FakePlatform> platform;
    // Declared after the platform, so it is destroyed before it when the test object goes.
    std::unique_ptr<testsupport::DevServer> server;

    // Role alone is not enough to pick a login, since the fixture holds more than one shop; the
    // shop name narrows it to the one whose rows the tests read.
    void signIn(const QString& role)
    {
        const bool signedIn = testsupport::signInAsDemo(server->api(), [&role](const testsupport::DevApi::DemoLogin& login) {
            return login.role == role && login.orgName == QLatin1String("Lilac Petal Flowers");
        });
        if (!signedIn) QFAIL("no such demo login");
    }

private Q_SLOTS:
    void init()
    {
        platform = std::make_unique<testsupport::FakePlatform>();
        server = std::make_unique<testsupport::DevServer>(
            testsupport::DevApi::readFixture(testsupport::DevApi::demoFixturePath()));
        QVERIFY(server->start());
        // The client is a singleton and would otherwise keep the address of the previous test's
        // server. The address is taken only after start() has succeeded.
        core::Api::instance().setBaseUrl(server->baseUrl());
    }
    void cleanup()
    {
        // Signing out comes first, while the server is still there to answer. It also keeps one
        // test's session from leaking into the next.
        runTask(core::Session::instance().signOut());
        server.reset();
    }

    // Follows one product from an empty form to a sale, so a break in saving, syncing, pricing or
    // stock keeping shows up as a different failed check.
    void productMadeInTheEditorIsSold()
    {
        signIn(QStringLiteral("owner"));
        core::Store store;
        // Without an id the editor starts a new product; the unit test below passes one to open an
        // existing product.
        catalog::ProductEditor editor(std::nullopt);
        // The callback holds the store by reference, so the store must be declared before the
        // editor and outlive it.
        editor.syncStore = [&store] { return store.sync(); };
        runTask(editor.load());
        QVERIFY(!editor.loadError);
        QVERIFY(editor.units.size() >= 3);
        editor.form.name = QStringLiteral("Peony Sarah");
        editor.form.categoryId = QStringLiteral("cat-flowers");
        editor.form.hasVariants = true;
        editor.form.variants[0].name = QStringLiteral("Pink");
        // Typed with a space between the thousands on purpose: the form must read it as 30000,
        // which the price check below confirms.
        editor.form.variants[0].price = QStringLiteral("30 000");
        editor.form.variants[0].stock = QStringLiteral("12");
        // The form already has one variant to fill in; index 1 is valid only after this call.
        editor.addVariant();
        editor.form.variants[1].name = QStringLiteral("White");
        editor.form.variants[1].price = QStringLiteral("32000");
        runTask(editor.addPhoto("jpeg", QStringLiteral("photo.jpg")));
        // save() gives back something that tests false on success, hence the negation.
        QVERIFY(!runTask(editor.save()));

        core::ItemPtr pink;
        // The store lists variants, not products, and titles them "product, variant". The lookup
        // therefore also proves that the save was followed by a sync into this store.
        for (const core::ItemPtr& item : store.items())
            if (item->title() == QLatin1String("Peony Sarah, Pink")) pink = item;
        QVERIFY(pink);
        QCOMPARE(pink->price, 30000.0);
        QCOMPARE(pink->category.value_or(QString()), QStringLiteral("Cut flowers"));
        QVERIFY(pink->imageUrl);
        QCOMPARE(pink->stockAt(QStringLiteral("loc-main")), 12.0);

        const QJsonObject sale{{QStringLiteral("locationId"), QStringLiteral("loc-main")},
                               {QStringLiteral("items"), QJsonArray{QJsonObject{{QStringLiteral("variantId"), pink->variantId},
                                                                                 {QStringLiteral("quantity"), 2},
                                                                                 {QStringLiteral("unitPrice"), 30000}}}}};
        runTask(store.addSale(sale, {}));
        // The sale passes through the store's outbox, so the server's stock is read only once that
        // is empty. The 12 pieces entered less the 2 sold must leave 10.
        QTRY_VERIFY(store.outbox().isEmpty());
        QCOMPARE(server->api().stockOf(QStringLiteral("org-demo"), pink->variantId, QStringLiteral("loc-main")), 10.0);
        // The store is local to this test, so it gets up to five seconds to finish its work before
        // it is destroyed.
        QTest::qWaitFor([&store] { return !store.busy(); }, 5000);
    }

    // Every seeded product is sold by a unit of its shop, and the editor
    // shows it; a unit chosen there is the one the product then names.
    void seededProductsCarryTheirUnit()
    {
        const testsupport::DevApi& api = server->api();
        for (const QString org : {QStringLiteral("org-demo"), QStringLiteral("org-corner")}) {
            QHash<QString, QString> units;
            for (const QJsonObject& u : api.rows(org, QStringLiteral("units")))
                units.insert(u.value(QLatin1String("id")).toString(), u.value(QLatin1String("name")).toString());
            const QList<QJsonObject> products = api.rows(org, QStringLiteral("products"));
            QVERIFY(!products.isEmpty());
            for (const QJsonObject& p : products) {
                const QString unitId = p.value(QLatin1String("unitId")).toString();
                // Membership is checked first, because looking up an unknown id in the hash would
                // just give an empty name.
                QVERIFY2(units.contains(unitId), qPrintable(p.value(QLatin1String("id")).toString()));
                QCOMPARE(p.value(QLatin1String("unit")).toObject().value(QLatin1String("name")).toString(), units.value(unitId));
            }
        }

        signIn(QStringLiteral("owner"));
        core::Store store;
        catalog::ProductEditor editor(QStringLiteral("prd-001"));
        editor.syncStore = [&store] { return store.sync(); };
        runTask(editor.load());
        QVERIFY(!editor.loadError);
        QCOMPARE(editor.form.unitId.value_or(QString()), QStringLiteral("unit-stem"));
        QVERIFY(std::any_of(editor.units.cbegin(), editor.units.cend(),
                            [](const QJsonObject& u) { return u.value(QLatin1String("id")).toString() == QLatin1String("unit-stem"); }));
        editor.form.unitId = QStringLiteral("unit-pcs");
        QVERIFY(!runTask(editor.save()));
        // The rows are asked for again after the save. The embedded unit's name must have changed
        // to "pcs", although the editor was given only the unit's id.
        for (const QJsonObject& p : api.rows(QStringLiteral("org-demo"), QStringLiteral("products")))
            if (p.value(QLatin1String("id")).toString() == QLatin1String("prd-001"))
                QCOMPARE(p.value(QLatin1String("unit")).toObject().value(QLatin1String("name")).toString(), QStringLiteral("pcs"));
        QTest::qWaitFor([&store] { return !store.busy(); }, 5000);
    }

    // The refusal has to come from the server itself: the post goes out directly, past any check a
    // screen might make, and must end in an ApiException with status 403.
    void cashierCannotWriteTheCatalog()
    {
        signIn(QStringLiteral("cashier"));
        const QJsonObject body{{QStringLiteral("name"), QStringLiteral("X")}};
        const core::PostOptions now{.queue = false};
        auto request = core::Api::instance().post(QStringLiteral("/products"), body, now);
        const auto outcome = testsupport::outcomeOf(std::move(request));
        QVERIFY2(outcome.errorAs<core::ApiException>(), "the step did not fail as expected (or did not end in time)");
        QCOMPARE(outcome.errorAs<core::ApiException>()->status(), 403);
    }

    void couriersKeepTheirPin()
    {
        signIn(QStringLiteral("owner"));
        const QJsonObject body{{QStringLiteral("name"), QStringLiteral("Aziz")}, {QStringLiteral("pin"), QStringLiteral("1234")}};
        const core::PostOptions now{.queue = false};
        auto create = core::Api::instance().post(QStringLiteral("/couriers"), body, now);
        const QJsonObject created = runTask(std::move(create)).toObject();
        QVERIFY(!created.value(QStringLiteral("token")).toString().isEmpty());
        auto list = core::Api::instance().all(QStringLiteral("/couriers"), false);
        const QList<QJsonObject> couriers = runTask(std::move(list));
        // The courier just made is one of the three, so the fixture has to supply the other two.
        QCOMPARE(couriers.size(), 3);
        for (const QJsonObject& c : couriers) {
            // Neither the PIN nor a hash of it may appear, even as an empty key, for new and
            // seeded couriers alike.
            QVERIFY(!c.contains(QStringLiteral("pin")));
            QVERIFY(!c.contains(QStringLiteral("pinHash")));
        }
        const QString id = created.value(QStringLiteral("id")).toString();
        const QJsonObject empty;
        auto regen = core::Api::instance().post(QStringLiteral("/couriers/") + id + QStringLiteral("/regenerate-token"),
                                                empty, now);
        const QJsonObject renewed = runTask(std::move(regen)).toObject();
        // Renewing must replace the token handed out at creation; returning the same one again
        // would fail here.
        QVERIFY(renewed.value(QStringLiteral("token")) != created.value(QStringLiteral("token")));
    }
};

KESTROVA_TEST(DevCatalogTest)
#include "test_dev_catalog.moc"
