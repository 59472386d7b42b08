/*
 * Runs the catalog's list models and editors against a fake API server: product paging, filters,
 * selection and on-sale switches, plain record lists, and saving couriers and categories. Each
 * test gets a new signed-in CatalogEnv, sets the answers the server will give, starts the model's
 * task and then checks both the model and the requests that arrived. Several tests depend on
 * timing, with delayed or ordered answers that make two tasks overlap. Offline hooks are global,
 * so the test that installs them also removes them.
 */
#include "test_registry.h"
#include "catalog/catalog_lists.h"
#include "catalog/product_list.h"
#include "core/api_exception.h"
#include "core/offline.h"
#include "core/translations.h"

#include "../core/api_test_fixture.h"
#include "catalog_env.h"

#include <QtTest>

using namespace catalog;
using namespace catalogtest;

namespace {

// Rows are laid out product by product, so variant v of product p sits at index p * variantsEach +
// v. The stock at L1 is p % 10, which lets a test work out its expected numbers from the index.
// Names are padded to four digits so that text order equals number order.
QList<core::ItemPtr> makeItems(int products, int variantsEach = 1)
{
    QList<core::ItemPtr> out;
    for (int p = 0; p < products; ++p)
        for (int v = 0; v < variantsEach; ++v) {
            auto i = std::make_shared<core::Item>(core::Item{
                .variantId = QStringLiteral("v%1-%2").arg(p).arg(v),
                .productId = QStringLiteral("p%1").arg(p),
                .name = QStringLiteral("Product %1").arg(p, 4, 10, QLatin1Char('0')),
                .price = 1000});
            i->stock.insert(QStringLiteral("L1"), p % 10);
            out.append(i);
        }
    return out;
}

}  // namespace

class CatalogListsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CatalogEnv> env;
    // The list reads this through a reference. After a change here, refresh() has to run before
    // the rows and pages follow.
    QList<core::ItemPtr> items;

    // The items callback captures this test object, so the returned list must not outlive it. All
    // callbacks are set before refresh(), which works out the rows from them.
    std::unique_ptr<ProductList> list()
    {
        auto l = std::make_unique<ProductList>();
        l->items = [this]() -> const QList<core::ItemPtr>& { return items; };
        l->locationId = [] { return QStringLiteral("L1"); };
        // Only the first variant of product 7 has a reservation, so one row can show that reserved
        // pieces are subtracted.
        l->reservedOf = [](const QString& v) { return v == QLatin1String("v7-0") ? 3.0 : 0.0; };
        l->inBouquetsOf = [](const QString&) { return 0.0; };
        l->desktop = true;
        l->refresh();
        return l;
    }

private Q_SLOTS:
    void init()
    {
        // Qt calls init() before each test function and each data row. The environment comes first
        // because it points the API client at the fake server, and signing in relies on that.
        env = std::make_unique<CatalogEnv>();
        env->signIn();
        items.clear();
    }
    // Destroying the environment signs the session out, so the next test starts without this one's
    // role and token.
    void cleanup() { env.reset(); }

    void paging()
    {
        items = makeItems(120);
        auto l = list();
        // 120 rows make pages of 50, 50 and 20. Pages count from 0, so page 2 is the last one.
        QCOMPARE(l->pageCount(), 3);
        l->setPage(2);
        QCOMPARE(l->pageRows().size(), 20);
        l->setPage(7);  // kept within the pages
        QCOMPARE(l->page(), 2);
        l->setFilter(StockFilter::low);  // back to the first page
        QCOMPARE(l->page(), 0);
        QCOMPARE(l->rows().size(), 36);  // stock 1, 2 and 3 of every ten
        l->gridView = true;
        QCOMPARE(l->pageRows().size(), 36);  // the grid shows every row
        items.clear();
        l->refresh();
        // An empty list still has one page, so page 0 remains a valid position.
        QCOMPARE(l->pageCount(), 1);
    }

    void figuresAndSelection()
    {
        items = makeItems(10, 2);
        auto l = list();
        // Index 14 is 7 * 2 + 0, the variant v7-0, so 7 in stock less 3 reserved leaves 4.
        const RowFigures f = l->figures(*items.at(14));  // product 7, stock 7, 3 reserved
        QCOMPARE(*f.available, 4.0);
        // Selection is held by product id, not by row. Selecting p1 marks rows 2 and 3, its two
        // variants, yet adds one id; selecting the page of 20 rows gives 10 ids.
        l->setSelected(QStringLiteral("p1"), true);
        ProductTableModel table(l.get());
        table.reload();
        QVERIFY(table.index(2, 0).data(ProductTableModel::SelectedRole).toBool());
        QVERIFY(table.index(3, 0).data(ProductTableModel::SelectedRole).toBool());
        QCOMPARE(l->selectedIds.size(), 1);
        QVERIFY(!l->pageAllSelected());
        l->setPageSelected(true);
        QVERIFY(l->pageAllSelected());
        QCOMPARE(l->selectedIds.size(), 10);
    }

    void refusedShowHidePutsTheSwitchBack()
    {
        items = makeItems(3);
        auto l = list();
        env->server.on("PATCH", "/api/v1/products/p0", FakeReply::json(obj(R"({"id":"p0"})")));
        env->server.on("PATCH", "/api/v1/products/p1", FakeReply::error(403, QStringLiteral("no right")));
        // The products are sent one after another and the first refusal ends the run. p0 was
        // accepted and stays hidden, p1 is refused and goes back to on sale, and p2 goes back too
        // without a request having been made for it. The result is the server's error text.
        const auto error = runTask(l->setActive({QStringLiteral("p0"), QStringLiteral("p1"), QStringLiteral("p2")}, false));
        QCOMPARE(error.value_or(QString()), QStringLiteral("no right"));
        QCOMPARE(l->activeById.value(QStringLiteral("p0")), false);
        QCOMPARE(l->activeById.value(QStringLiteral("p1")), true);
        QCOMPARE(l->activeById.value(QStringLiteral("p2")), true);
        QCOMPARE(env->server.count("PATCH", "/api/v1/products/p2"), 0);
    }

    void lateStatusLoadDoesNotUndoAChange()
    {
        items = makeItems(2);
        auto l = list();
        // The answer is held for 200 ms so that the change to p0 finishes first. It still says
        // that p0 is on sale, and that outdated value must not win.
        env->server.on("GET", "/api/v1/products",
                       FakeReply(FakeReply::json(arr(R"([{"id":"p0","isActive":true},{"id":"p1","isActive":false}])"))).after(200));
        env->server.on("PATCH", "/api/v1/products/p0", FakeReply::json(obj(R"({"id":"p0"})")));
        auto load = l->loadActive();
        QVERIFY(!runTask(l->setActive({QStringLiteral("p0")}, false)));
        runTask(std::move(load));
        // The default is the opposite of the expected value, so a missing entry would fail the
        // check as well.
        QCOMPARE(l->activeById.value(QStringLiteral("p0"), true), false);
        // The rest of the load still applies.
        QCOMPARE(l->activeById.value(QStringLiteral("p1"), true), false);
    }

    // The on-sale values redraw the list only when a listed product's value
    // is new: a catalog all on sale keeps its rows; a hidden product of the
    // list is filtered.
    void statusLoadRedrawsOnlyWhatChanged_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("redrawn");
        QTest::addColumn<int>("onSaleRows");
        // p1 has no isActive and p2 is not in the answer at all; both count as on sale, so the
        // three rows stay and no signal is sent.
        QTest::newRow("all on sale") << QByteArray(R"([{"id":"p0","isActive":true},{"id":"p1"}])") << false << 3;
        QTest::newRow("one hidden") << QByteArray(R"([{"id":"p0","isActive":true},{"id":"p1","isActive":false}])") << true << 2;
        QTest::newRow("hidden, not listed") << QByteArray(R"([{"id":"p0"},{"id":"p9","isActive":false}])") << false << 3;
    }
    void statusLoadRedrawsOnlyWhatChanged()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, redrawn);
        QFETCH(int, onSaleRows);
        items = makeItems(3);
        auto l = list();
        // Before any load no status is known, and products without one pass the on-sale filter.
        l->setStatus(true);
        QCOMPARE(l->rows().size(), 3);
        env->server.on("GET", "/api/v1/products", FakeReply::json(arr(answer.constData())));
        // The spy is created after setStatus(), so that it counts only the signals sent by the
        // load.
        QSignalSpy changes(l.get(), &ProductList::changed);
        runTask(l->loadActive());
        QCOMPARE(changes.size() > 0, redrawn);
        QCOMPARE(l->rows().size(), onSaleRows);
        l->refresh();  // the same rows when worked out again
        QCOMPARE(l->rows().size(), onSaleRows);
    }

    void onlyTheLatestLoadApplies()
    {
        RecordList brands(QStringLiteral("/brands"), true);
        // Answers are handed out in the order the requests arrive: the first is held for 250 ms,
        // the second comes at once and overtakes it.
        env->server.onSequence("GET", "/api/v1/brands",
                               {FakeReply(FakeReply::json(arr(R"([{"id":"old"}])"))).after(250),
                                FakeReply::json(arr(R"([{"id":"new"}])"))});
        auto first = brands.load();
        // Gives the first request time to reach the server, so that it takes the "old" answer.
        QTest::qWait(30);
        QVERIFY(runTask(brands.load()));
        // A load that a newer one has overtaken returns false and leaves the rows alone.
        QVERIFY(!runTask(std::move(first)));
        QCOMPARE(brands.rows.size(), 1);
        QCOMPARE(brands.rows.first().value(QStringLiteral("id")).toString(), QStringLiteral("new"));
    }

    // The writes of couriers hold PINs: never cached nor queued. The list
    // read back: the couriers tab asks the server only; a reader through
    // the cache stores the couriers without their PINs and tokens.
    void courierSecretsStayOffTheDisk()
    {
        RecordingOfflineHooks hooks;
        core::installOfflineHooks(&hooks);
        // A closed connection gives an error with status 0, meaning no HTTP answer. That is the
        // case in which a write could be queued for later, so it is the one to check here.
        env->server.on("POST", "/api/v1/couriers", FakeReply::close());
        const auto body = courierBody(true, QStringLiteral("B"), QString(), QStringLiteral("1234"));
        const auto outcome = testsupport::outcomeOf(saveCourier(std::nullopt, *body));
        QVERIFY2(outcome.errorAs<core::ApiException>(), "the step did not fail as expected (or did not end in time)");
        QCOMPARE(outcome.errorAs<core::ApiException>()->status(), 0);
        QVERIFY(hooks.enqueued.isEmpty());
        env->server.on("GET", "/api/v1/couriers", FakeReply::json(arr(
            R"([{"id":"k1","name":"B","phone":"+998","pin":"1234","pinHash":"h","token":"t-secret"}])")));
        // The recording hooks are still installed during this load, so the empty remembered and
        // peeked lists below show that the tab went around the cache.
        RecordList tab(QStringLiteral("/couriers"), false);
        QVERIFY(runTask(tab.load()));
        QCOMPARE(tab.rows.first().value("pin").toString(), QStringLiteral("1234"));
        core::installOfflineHooks(nullptr);
        QVERIFY(hooks.remembered.isEmpty());
        QVERIFY(hooks.peeked.isEmpty());

        core::Offline offline;
        core::installOfflineHooks(&offline);
        runTask(offline.load());
        runTask(core::Api::instance().get(QStringLiteral("/couriers")));
        QString stored;
        // The copy may reach the index after the read has returned, so this polls until an entry
        // ending in "/couriers" appears. That text is then the key for peek().
        QTRY_VERIFY([&] {
            for (auto it = offline.index().cbegin(); it != offline.index().cend(); ++it)
                if (it.value().at(1).toString().endsWith("/couriers")) stored = it.value().at(1).toString();
            return !stored.isEmpty();
        }());
        const auto copy = runTask(offline.peek(stored));
        // The hooks are installed by pointer, so they are removed before the local Offline object
        // is destroyed.
        core::installOfflineHooks(nullptr);
        QVERIFY(copy);
        QCOMPARE(copy->body, QJsonValue(arr(R"([{"id":"k1","name":"B","phone":"+998"}])")));
    }

    void categoryRetryChangesWhatWasCreated()
    {
        // The first save creates c5 and then fails on the image. The editor has to remember the
        // new id, so that the second save changes c5 with PATCH instead of creating a second
        // category.
        env->server.on("POST", "/api/v1/categories", FakeReply::json(obj(R"({"id":"c5"})"), 201));
        env->server.onSequence("POST", "/api/v1/categories/c5/image",
                               {FakeReply::error(500, QStringLiteral("storage down")),
                                FakeReply::json(obj(R"({"imageUrl":"/c5.webp"})"))});
        env->server.on("PATCH", "/api/v1/categories/c5", FakeReply::json(obj(R"({"id":"c5"})")));
        CategoryEditor editor(std::nullopt, {});
        editor.draft.name = QStringLiteral("Хиты");
        // With no id yet there is nowhere to upload to, so the photo waits in the editor until
        // save().
        runTask(editor.photo("first", QStringLiteral("a.jpg")));
        runTask(editor.photo("second", QStringLiteral("b.jpg")));  // replaces the first
        const auto failed = runTask(editor.save());
        QVERIFY(failed);
        QCOMPARE(failed->text, QStringLiteral("storage down"));
        QVERIFY(!editor.saving);
        QVERIFY(!runTask(editor.save()));
        QCOMPARE(env->server.count("POST", "/api/v1/categories"), 1);
        QCOMPARE(env->server.count("PATCH", "/api/v1/categories/c5"), 1);
        const auto uploads = env->server.requests("POST", "/api/v1/categories/c5/image");
        // One failed and one repeated upload; the photo is kept after the failure so that it can
        // be sent again.
        QCOMPARE(uploads.size(), 2);
        QVERIFY(uploads.last().body.contains("second"));
        QVERIFY(!uploads.last().body.contains("first"));
        QCOMPARE(env->server.requests("POST", "/api/v1/categories").first().json().toObject(),
                 obj(R"({"name":"Хиты","slug":"hity","showOnStorefront":true})"));
    }

    void categoryErrors()
    {
        env->server.on("POST", "/api/v1/categories", FakeReply::error(409, QStringLiteral("Category already exists")));
        CategoryEditor editor(std::nullopt, {});
        // An empty name is refused before anything is sent, which the count of 0 requests
        // confirms.
        QCOMPARE(runTask(editor.save())->text, core::tr(QStringLiteral("name_required")));
        QCOMPARE(env->server.count("POST", "/api/v1/categories"), 0);
        editor.draft.name = QStringLiteral("Roses");
        // The 409 answer is replaced by the translated text rather than passing on the server's
        // own words.
        QCOMPARE(runTask(editor.save())->text, core::tr(QStringLiteral("category_exists")));
    }

    void categoryReadsRecord()
    {
        // A numeric id is read as text, and an empty imageUrl counts as no image. The color is
        // kept exactly as it came, even though it is not a valid one.
        QJsonObject record = obj(R"({"id":7,"name":"Roses","parentId":"3","imageUrl":""})");
        record.insert(QStringLiteral("color"), QStringLiteral("#zzzzzz"));
        CategoryEditor editor(record, {});
        QCOMPARE(editor.id.value_or(QString()), QStringLiteral("7"));
        QVERIFY(editor.draft.showOnStorefront);  // missing counts as shown
        QCOMPARE(editor.draft.color.value_or(QString()), QStringLiteral("#zzzzzz"));
        QVERIFY(!editor.image);
        env->server.on("POST", "/api/v1/categories/7/image", FakeReply::json(obj(R"({"imageUrl":"/7.webp"})")));
        // The clock supplies the v value added to the image address, so a fixed clock makes the
        // result predictable. As the category already has an id, the photo is uploaded at once,
        // without save().
        editor.nowMs = [] { return qint64(42); };
        QVERIFY(!runTask(editor.photo("x", QStringLiteral("x.jpg"))));
        QCOMPARE(editor.image.value_or(QString()), QStringLiteral("/7.webp?v=42"));
    }
};

KESTROVA_TEST_GUILESS(CatalogListsTest)
#include "test_catalog_lists.moc"
