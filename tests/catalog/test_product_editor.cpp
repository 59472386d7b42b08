/*
 * Drives ProductEditor against a fake HTTP server and checks both the state it shows and the
 * requests it sends. The usual path is to register replies on env->server, get a loaded editor
 * from editor(), change e->form, run the returned coroutine with runTask(), and then compare
 * env->writes() or a recorded request body. Replies that load() needs must be registered before
 * editor() is called, because that helper runs the load to its end. init() gives each test a new
 * environment and a zeroed sync counter, so neither replies nor counts carry over.
 */
#include "test_registry.h"
#include "catalog/product_editor.h"
#include "core/api_exception.h"
#include "core/translations.h"

#include "catalog_env.h"

#include <QtTest>

using catalog::ProductEditor;
using namespace catalogtest;

// Qt Test calls the private slots one after another on a single object, so a member keeps its
// value between tests unless init() resets it. A slot whose name ends in _data fills the table for
// the slot of the same name and is not a test itself.
class ProductEditorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CatalogEnv> env;
    // Counts calls of the syncStore hook. The tests use it to tell a completed save, which syncs
    // once, from a failed or partial one, which must not sync.
    int syncs = 0;

    // Builds an editor and loads it before returning. No id means a new product; an id makes it
    // load that product, so serveProduct() has to come first. The hooks are set before load() so
    // that the editor never runs without them.
    std::unique_ptr<ProductEditor> editor(std::optional<QString> id)
    {
        auto e = std::make_unique<ProductEditor>(id);
        // The hook captures the test object, not the editor. That is sound for any editor made
        // here because the test object outlives them.
        e->syncStore = [this]() -> QCoro::Task<> {
            ++syncs;
            co_return;
        };
        // A fixed clock makes values derived from the time predictable: 36 * 36 is 1296, which is
        // written "100" in base 36. quickAdd() relies on this for its expected slug, so changing
        // the number breaks that test.
        e->nowMs = [] { return qint64(36 * 36); };
        runTask(e->load());
        return e;
    }

    // Serves a product with three photos and two variants, of which only v1 has inventory. Usage
    // and movements get empty replies, since they are separate requests from the product record. A
    // test that needs something else registers its own reply for the same path afterwards, as
    // movementsAndUsage() does.
    void serveProduct()
    {
        env->server.on("GET", "/api/v1/products/p1", FakeReply::json(obj(R"({
            "id":"p1","name":"Rose","hasVariants":true,"categoryId":"c1","images":["/a.webp","/b.webp","/c.webp"],
            "variants":[{"id":"v1","name":"Red","price":100,"inventory":[{"locationId":"L1","quantity":3}]},
                        {"id":"v2","name":"White","price":120}]})")));
        env->server.on("GET", "/api/v1/products/p1/usage", FakeReply::json(obj(R"({"reservations":[]})")));
        env->server.on("GET", "/api/v1/inventory/movements", FakeReply::json(obj(R"({"data":[]})")));
    }

private Q_SLOTS:
    void init()
    {
        // The order matters: the environment must exist before it can sign in or serve the lists,
        // and both have to be in place before a test calls editor().
        env = std::make_unique<CatalogEnv>();
        env->signIn();
        env->serveLists();
        syncs = 0;
    }
    void cleanup() { env.reset(); }

    void loadsNewProduct()
    {
        // Relies on the lists from serveLists() in init(): two categories, and a unit that ends up
        // preselected as "pcs". A new product also starts with one blank variant, so there is a
        // row to type in.
        auto e = editor(std::nullopt);
        QVERIFY(!e->loading);
        QVERIFY(!e->loadError);
        QCOMPARE(e->categories.size(), 2);
        QCOMPARE(e->form.unitId, std::optional<QString>(QStringLiteral("pcs")));
        QCOMPARE(e->form.variants.size(), 1);
        QVERIFY(!e->readOnly);
    }

    void loadErrorShowsMessage()
    {
        // Takes the place of the brands reply registered by init(). One failing list is enough to
        // set loadError, and loading still has to drop to false or the screen would stay busy.
        env->server.on("GET", "/api/v1/brands", FakeReply::error(500, QStringLiteral("boom")));
        auto e = editor(std::nullopt);
        QVERIFY(!e->loading);
        QCOMPARE(e->loadError.value_or(QString()), QStringLiteral("boom"));
    }

    void newProductChain()
    {
        env->server.on("POST", "/api/v1/products", FakeReply::json(obj(R"({"id":"p9"})"), 201));
        env->server.on("POST", "/api/v1/products/p9/image", FakeReply::json(obj(R"({"images":["/x.webp"]})")));
        env->server.on("POST", "/api/v1/products/p9/variants", FakeReply::json(obj(R"({"id":"v9"})"), 201));
        auto e = editor(std::nullopt);
        e->form.name = QStringLiteral("Rose");
        e->form.hasVariants = true;
        // With three variants the two ways of sending one are both covered: the first travels
        // inside the product creation, the other two as requests of their own.
        e->form.variants = {catalog::VariantForm{}, catalog::VariantForm{}, catalog::VariantForm{}};
        for (int i = 0; i < 3; ++i) {
            e->form.variants[i].name = QStringLiteral("V%1").arg(i);
            e->form.variants[i].price = QStringLiteral("100");
        }
        // Without a product id there is no address to upload to, so added photos wait in the form
        // until save() has created the product.
        runTask(e->addPhoto("one", QStringLiteral("a.jpg")));
        runTask(e->addPhoto("two", QStringLiteral("b.jpg")));
        QCOMPARE(env->writes(), QStringList());  // nothing sent before the product exists
        const auto notice = runTask(e->save());
        QVERIFY(!notice);
        // The photos and remaining variants need the id p9 from the creation reply, so the product
        // comes first. Two photos give two image requests, and V1 and V2 give the two variant
        // requests.
        QCOMPARE(env->writes(), QStringList({"POST /products", "POST /products/p9/image", "POST /products/p9/image",
                                             "POST /products/p9/variants", "POST /products/p9/variants"}));
        QCOMPARE(syncs, 1);
        const QJsonObject created = env->server.requests("POST", "/api/v1/products").first().json().toObject();
        QCOMPARE(created.value(QStringLiteral("variant")).toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("V0"));
        // The unit was never set in this test; it is the default chosen by load().
        QCOMPARE(created.value(QStringLiteral("unitId")).toString(), QStringLiteral("pcs"));
    }

    void editChain()
    {
        serveProduct();
        env->server.on("PATCH", "/api/v1/products/p1", FakeReply::json(obj(R"({"id":"p1"})")));
        env->server.on("PATCH", "/api/v1/products/p1/variants/v1", FakeReply::json(obj(R"({"id":"v1"})")));
        env->server.on("POST", "/api/v1/products/p1/variants", FakeReply::json(obj(R"({"id":"v3"})"), 201));
        env->server.on("DELETE", "/api/v1/products/p1/variants/v2", FakeReply::empty());
        auto e = editor(QStringLiteral("p1"));
        QCOMPARE(e->form.variants.size(), 2);
        // Index 1 is v2. Once it is removed, the variant added next takes index 1, so the lines
        // below edit the new variant and not v2.
        e->removeVariant(1);
        e->addVariant();
        e->form.variants[1].name = QStringLiteral("Pink");
        e->form.variants[1].price = QStringLiteral("90");
        e->form.variants[1].stock = QStringLiteral("2,5");
        // Drops what was recorded during loading, leaving only the requests of save().
        env->server.clearLog();
        QVERIFY(!runTask(e->save()));
        // The removed variant is deleted last, after the new one has been created. Removing it
        // from the form sends nothing by itself; the DELETE goes out with save().
        QCOMPARE(env->writes(), QStringList({"PATCH /products/p1", "PATCH /products/p1/variants/v1",
                                             "POST /products/p1/variants", "DELETE /products/p1/variants/v2"}));
        const QJsonObject update = env->server.requests("PATCH", "/api/v1/products/p1/variants/v1").first().json().toObject();
        // Stock is sent only when a variant is created. v1 was loaded with a quantity of 3, yet
        // its update must not carry the field.
        QVERIFY(!update.contains(QStringLiteral("stock")));
        const QJsonObject added = env->server.requests("POST", "/api/v1/products/p1/variants").first().json().toObject();
        // A comma is accepted as the decimal separator: the typed "2,5" is sent as the number 2.5.
        QCOMPARE(added.value(QStringLiteral("stock")).toDouble(), 2.5);
    }

    // A save that fails half-way and is retried creates nothing twice.
    void retryAfterFailureResumes()
    {
        // The reply names the first variant's id, pv1. The editor has to remember it, because
        // later attempts must update that variant instead of creating it again.
        env->server.on("POST", "/api/v1/products",
                       FakeReply::json(obj(R"({"id":"p9","variants":[{"id":"pv1"}]})"), 201));
        // The three replies are used up in order across saves: the first photo is stored, the
        // second is refused, and the second is accepted on the retry.
        env->server.onSequence("POST", "/api/v1/products/p9/image",
                               {FakeReply::json(obj(R"({"images":["/1.webp"]})")),
                                FakeReply::error(500, QStringLiteral("disk full")),
                                FakeReply::json(obj(R"({"images":["/1.webp","/2.webp"]})"))});
        env->server.onSequence("POST", "/api/v1/products/p9/variants",
                               {FakeReply::error(500, QStringLiteral("later")), FakeReply::json(obj(R"({"id":"v2"})"))});
        // Once p9 exists, a repeated save updates the product and its first variant, so both PATCH
        // routes must answer.
        env->server.on("PATCH", "/api/v1/products/p9", FakeReply::json(obj(R"({"id":"p9"})")));
        env->server.on("PATCH", "/api/v1/products/p9/variants/pv1", FakeReply::json(obj(R"({"id":"pv1"})")));
        auto e = editor(std::nullopt);
        e->form.name = QStringLiteral("Rose");
        e->form.variants = {catalog::VariantForm{}, catalog::VariantForm{}};
        e->form.variants[0].price = QStringLiteral("10");
        e->form.variants[1].price = QStringLiteral("20");
        runTask(e->addPhoto("one", QStringLiteral("a.jpg")));
        runTask(e->addPhoto("two", QStringLiteral("b.jpg")));

        auto first = runTask(e->save());
        QVERIFY(first);
        QCOMPARE(first->text, QStringLiteral("disk full"));
        QVERIFY(!e->saving);
        // The id is kept although the save failed, which turns the next attempt into an update.
        // Only the refused photo stays pending, as the first one has already been stored.
        QCOMPARE(e->productId, std::optional<QString>(QStringLiteral("p9")));
        QCOMPARE(e->form.pendingPhotos.size(), 1);

        // This attempt gets past the photo and then stops at the second variant, so the third
        // attempt has only that variant left to create.
        auto second = runTask(e->save());
        QVERIFY(second);
        QCOMPARE(second->text, QStringLiteral("later"));

        QVERIFY(!runTask(e->save()));
        QCOMPARE(env->server.count("POST", "/api/v1/products"), 1);
        QCOMPARE(env->server.count("POST", "/api/v1/products/p9/image"), 3);  // one of them refused
        // The last upload must hold the bytes of the second photo. If "one" were sent again, the
        // count of three would look right while the first photo was stored twice.
        QCOMPARE(env->server.requests("POST", "/api/v1/products/p9/image").last().body.contains("two"), true);
        QCOMPARE(env->server.count("POST", "/api/v1/products/p9/variants"), 2);  // one refused, one created
        // The first save stopped at the photos, before any variant update. The second and third
        // each reached pv1, which makes two.
        QCOMPARE(env->server.count("PATCH", "/api/v1/products/p9/variants/pv1"), 2);
        // Three attempts, one sync: only the attempt that ran to the end reaches the hook.
        QCOMPARE(syncs, 1);
    }

    void readOnlyWithoutTheRight()
    {
        // Signs in again over the default user from init(). This has to happen before editor(), so
        // that the editor is created and loaded with the cashier's rights.
        env->signIn(QStringLiteral("cashier"));
        serveProduct();
        auto e = editor(QStringLiteral("p1"));
        QVERIFY(e->readOnly);
        env->server.clearLog();
        // Without the right, save() and remove() do nothing and return no notice. An empty result
        // therefore doesn't prove that anything was written, which is why the request log is
        // checked as well.
        QVERIFY(!runTask(e->save()));
        QVERIFY(!runTask(e->remove()));
        QCOMPARE(env->writes(), QStringList());
    }

    void deleteFailureKeepsEditor()
    {
        serveProduct();
        env->server.on("DELETE", "/api/v1/products/p1", FakeReply::error(409, QStringLiteral("in use")));
        auto e = editor(QStringLiteral("p1"));
        const auto notice = runTask(e->remove());
        QVERIFY(notice);
        QCOMPARE(notice->text, QStringLiteral("in use"));
        // A refused delete must clear the saving flag, so the user can go on working in the open
        // editor, and must not trigger a sync.
        QVERIFY(!e->saving);
        QCOMPARE(syncs, 0);
    }

    void photoDeletesRunOneAtATime()
    {
        serveProduct();
        // The user deletes "/a.webp" then "/b.webp" (shown second) before the
        // first delete is answered: once "/a.webp" is gone, "/b.webp" is first.
        env->server.onSequence("DELETE", "/api/v1/products/p1/images/0",
                               {FakeReply(FakeReply::json(obj(R"({"images":["/b.webp","/c.webp"]})"))).after(150),
                                FakeReply::json(obj(R"({"images":["/c.webp"]})"))});
        // Position 1 is answered too. If the second delete took its index when it was requested
        // and not when it was sent, it would hit this route and remove the wrong photo.
        env->server.on("DELETE", "/api/v1/products/p1/images/1", FakeReply::json(obj(R"({"images":["/b.webp"]})")));
        auto e = editor(QStringLiteral("p1"));
        QCOMPARE(e->form.images, QStringList({"/a.webp", "/b.webp", "/c.webp"}));
        env->server.clearLog();
        // Both tasks are created before either is waited for. A QCoro task starts running when it
        // is called, so the second request is made while the first reply is still held back.
        auto firstTask = e->removePhoto("/a.webp");
        auto secondTask = e->removePhoto("/b.webp");
        runTask(std::move(firstTask));
        runTask(std::move(secondTask));
        // The same path twice is correct: "/b.webp" moves from position 1 to 0 once the server's
        // answer to the first delete has replaced the list.
        QCOMPARE(env->writes(), QStringList({"DELETE /products/p1/images/0", "DELETE /products/p1/images/0"}));
        QCOMPARE(e->form.images, QStringList{QStringLiteral("/c.webp")});

        // The same photo twice: the second delete finds it gone and sends nothing.
        env->server.on("DELETE", "/api/v1/products/p1/images/0",
                       FakeReply(FakeReply::json(obj(R"({"images":[]})"))).after(150));
        env->server.clearLog();
        auto once = e->removePhoto("/c.webp");
        auto twice = e->removePhoto("/c.webp");
        runTask(std::move(once));
        runTask(std::move(twice));
        QCOMPARE(env->writes(), QStringList({"DELETE /products/p1/images/0"}));
        QVERIFY(e->form.images.isEmpty());
    }

    // The screen closes while a photo delete waits behind another: both are
    // sent, and the editor goes once they ended.
    void photoDeletesOutliveTheScreen()
    {
        serveProduct();
        env->server.onSequence("DELETE", "/api/v1/products/p1/images/0",
                               {FakeReply(FakeReply::json(obj(R"({"images":["/b.webp","/c.webp"]})"))).after(150),
                                FakeReply::json(obj(R"({"images":["/c.webp"]})"))});
        // release() gives up ownership, so nothing in this test deletes the editor.
        // releaseWhenIdle() has to do it, and the QPointer turns null when the object is
        // destroyed, without keeping it alive.
        std::unique_ptr<ProductEditor> owned = editor(QStringLiteral("p1"));
        QPointer<ProductEditor> e = owned.release();
        env->server.clearLog();
        auto first = e->removePhoto("/a.webp");
        auto second = e->removePhoto("/b.webp");
        e->releaseWhenIdle();  // the screen is closed
        QVERIFY(testsupport::outcomeOf(std::move(first), 5000).finished);
        QVERIFY(testsupport::outcomeOf(std::move(second), 5000).finished);
        QCOMPARE(env->writes(), QStringList({"DELETE /products/p1/images/0", "DELETE /products/p1/images/0"}));
        // Polls with the event loop running, since the editor may be destroyed a little after the
        // second task has ended.
        QTRY_VERIFY(!e);
    }

    void refusedReorderPutsOrderBack()
    {
        serveProduct();
        env->server.on("PATCH", "/api/v1/products/p1/images/reorder", FakeReply::error(400, QStringLiteral("no")));
        auto e = editor(QStringLiteral("p1"));
        // Copied before the move, because the editor changes its own list and would otherwise be
        // compared with itself.
        const QStringList before = e->form.images;
        const auto notice = runTask(e->movePhoto("/c.webp", ProductEditor::Move::main));
        QVERIFY(notice);
        QCOMPARE(e->form.images, before);
        // Checks that the new order really was sent. Without this, an editor that never moved the
        // photo would pass the comparison above.
        const QJsonObject sent = env->server.requests("PATCH", "/api/v1/products/p1/images/reorder").first().json().toObject();
        QCOMPARE(sent.value(QStringLiteral("images")).toArray(), arr(R"(["/c.webp","/a.webp","/b.webp"])"));
    }

    // A photo moved while another is being deleted: the order sent is that
    // of the photos the server keeps, never one with the deleted photo, and
    // a refused move does not bring the deleted photo back.
    void reorderWaitsForPhotoDelete_data()
    {
        // Both outcomes share one scenario; the flag picks the server's answer to the reorder and
        // the photo order expected at the end.
        QTest::addColumn<bool>("refused");
        QTest::newRow("taken") << false;
        QTest::newRow("refused") << true;
    }
    void reorderWaitsForPhotoDelete()
    {
        QFETCH(bool, refused);
        serveProduct();
        env->server.on("DELETE", "/api/v1/products/p1/images/0",
                       FakeReply(FakeReply::json(obj(R"({"images":["/b.webp","/c.webp"]})"))).after(150));
        // The accepted reply is an empty object without a photo list, so the final order has to
        // come from the editor's own move.
        env->server.on("PATCH", "/api/v1/products/p1/images/reorder",
                       refused ? FakeReply::error(400, QStringLiteral("no")) : FakeReply::json(obj("{}")));
        auto e = editor(QStringLiteral("p1"));
        auto deleting = e->removePhoto("/a.webp");
        auto moving = e->movePhoto("/c.webp", ProductEditor::Move::main);
        runTask(std::move(deleting));
        const auto notice = runTask(std::move(moving));
        QCOMPARE(bool(notice), refused);
        const QJsonObject sent = env->server.requests("PATCH", "/api/v1/products/p1/images/reorder").first().json().toObject();
        QCOMPARE(sent.value(QStringLiteral("images")).toArray(), arr(R"(["/c.webp","/b.webp"])"));
        // A refused move goes back to the list as it was after the delete, with two photos, and
        // not to the three there were when the move was requested.
        QCOMPARE(e->form.images, refused ? QStringList({"/b.webp", "/c.webp"}) : QStringList({"/c.webp", "/b.webp"}));
    }

    void quickAdd()
    {
        env->server.on("POST", "/api/v1/categories", FakeReply::json(obj(R"({"id":"c9","name":"Розы"})"), 201));
        env->server.on("POST", "/api/v1/brands", FakeReply::error(400, QStringLiteral("bad brand")));
        auto e = editor(std::nullopt);
        QVERIFY(!runTask(e->addCategory(QStringLiteral("Розы"))));
        // The created category is appended to the loaded list and selected at once, so the user
        // needn't pick it.
        QCOMPARE(e->categories.last().value(QStringLiteral("id")).toString(), QStringLiteral("c9"));
        QCOMPARE(e->form.categoryId, std::optional<QString>(QStringLiteral("c9")));
        const QJsonObject body = env->server.requests("POST", "/api/v1/categories").first().json().toObject();
        // The slug ends in the fixed clock value in base 36: 1296 becomes "100".
        QCOMPARE(body, obj(R"({"name":"Розы","slug":"cat-100"})"));
        const auto failed = runTask(e->addBrand(QStringLiteral("X")));
        QVERIFY(failed);
        QCOMPARE(failed->text, QStringLiteral("bad brand"));
        // A refused brand leaves the one loaded brand as it was and selects nothing.
        QCOMPARE(e->brands.size(), 1);
        QVERIFY(!e->form.brandId);
    }

    void aiDescription()
    {
        env->server.on("POST", "/api/v1/ai/product-description", FakeReply::json(obj(R"({"description":"Lovely"})")));
        auto e = editor(std::nullopt);
        const auto empty = runTask(e->aiDescription());
        QVERIFY(empty);
        QCOMPARE(empty->text, core::tr(QStringLiteral("name_required")));
        // The missing name is caught before any request goes out.
        QCOMPARE(env->server.count("POST", "/api/v1/ai/product-description"), 0);
        e->form.name = QStringLiteral(" Rose ");
        e->form.brandId = QStringLiteral("b1");
        QVERIFY(!runTask(e->aiDescription()));
        QCOMPARE(e->form.description, QStringLiteral("Lovely"));
        QVERIFY(!e->aiBusy);
        // The name is trimmed, and the brand goes out as its name, "Dutch", looked up from the id
        // b1.
        QCOMPARE(env->server.requests("POST", "/api/v1/ai/product-description").first().json().toObject(),
                 obj(R"({"name":"Rose","brand":"Dutch","locale":"ru"})"));
        // Replaces the working reply with a dropped connection. This case has its own text, unlike
        // a refusal from the server, and must leave the earlier description in place.
        env->server.on("POST", "/api/v1/ai/product-description", FakeReply::close());
        const auto offline = runTask(e->aiDescription());
        QVERIFY(offline);
        QCOMPARE(offline->text, core::tr(QStringLiteral("fl_ai_offline")));
        QCOMPARE(e->form.description, QStringLiteral("Lovely"));
    }

    void bouquetHint_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<bool>("inBouquets");
        QTest::addColumn<int>("saved");
        QTest::addColumn<int>("pending");
        QTest::addColumn<QString>("key");
        // The rows also fix the precedence: a service gets its own hint even though it has no
        // photo either, and the photo hint appears only if bouquets are on and neither a saved nor
        // a waiting photo exists.
        QTest::newRow("service") << true << true << 0 << 0 << "st_in_bouquets_service";
        QTest::newRow("no photo at all") << false << true << 0 << 0 << "st_in_bouquets_photo";
        QTest::newRow("waiting photo") << false << true << 0 << 1 << "st_in_bouquets_hint";
        QTest::newRow("saved photo") << false << true << 1 << 0 << "st_in_bouquets_hint";
        QTest::newRow("switch off") << false << false << 0 << 0 << "st_in_bouquets_hint";
    }
    void bouquetHint()
    {
        QFETCH(bool, service);
        QFETCH(bool, inBouquets);
        QFETCH(int, saved);
        QFETCH(int, pending);
        QFETCH(QString, key);
        // The hint depends on the form alone, so the editor is built directly, without load() or
        // the hooks.
        ProductEditor e(std::nullopt);
        e.form.isService = service;
        e.form.useInBouquets = inBouquets;
        for (int i = 0; i < saved; ++i) e.form.images << QStringLiteral("/a.webp");
        for (int i = 0; i < pending; ++i) e.form.pendingPhotos << catalog::PendingPhoto{"x", QStringLiteral("x.jpg")};
        QCOMPARE(e.bouquetHintKey(), key);
    }

    void movementsAndUsage()
    {
        serveProduct();
        // Replaces the empty reply from serveProduct(). It answers for each variant separately and
        // puts the variant's id at the end of the time text, which shows where an entry came from.
        env->server.on("GET", "/api/v1/inventory/movements", [](const testsupport::RecordedRequest& r) {
            const QString v = r.query.queryItemValue(QStringLiteral("variantId"));
            QJsonArray data;
            for (int i = 0; i < 10; ++i)
                data.append(QJsonObject{{QStringLiteral("createdAt"), QStringLiteral("2024-01-%1-%2").arg(i).arg(v)}});
            return FakeReply::json(QJsonObject{{QStringLiteral("data"), data}});
        });
        auto e = editor(QStringLiteral("p1"));
        // Two variants with ten entries each give twenty, cut to the latest ten. The check polls,
        // so it doesn't depend on the movements having arrived by the time load() ends.
        QTRY_COMPARE(e->movements.size(), 10);
        QVERIFY(e->usage);
        QCOMPARE(env->server.count("GET", "/api/v1/inventory/movements"), 2);
        // For equal numbers the variant suffix decides: "2024-01-9-v2" sorts after "2024-01-9-v1"
        // as text and so counts as the newest.
        QCOMPARE(e->movements.first().value(QStringLiteral("createdAt")).toString(), QStringLiteral("2024-01-9-v2"));
    }
};

// The moc include below is needed because a class with Q_OBJECT is declared in a .cpp file;
// without it the generated code would be missing at link time.
KESTROVA_TEST_GUILESS(ProductEditorTest)
#include "test_product_editor.moc"
