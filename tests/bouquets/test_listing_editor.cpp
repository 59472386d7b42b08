/*
 * Checks how a bouquet listing is priced, saved and given photos, by driving ListingEditor
 * directly in most cases and through real screens where clicks or lifetime matter. Canned server
 * replies go in first, then the editor is filled by hand or from a record, its asynchronous work
 * is run with runTask or waited for with QTRY macros, and the fields, toasts and recorded requests
 * are compared. Sign-in and the item store are shared state outside the editor, so init signs in
 * and cleanup empties the store around each test run. Photo deletes get the closest attention,
 * because the server addresses photos by position and positions shift after each delete.
 */
#include "test_registry.h"

#include "bouquets/feature.h"
#include "bouquets/listing_editor.h"
#include "bouquets/listing_screen.h"
#include "catalog/product_edit_screen.h"
#include "bouquets/stem_picker.h"
#include "core/translations.h"
#include "kit/photo_strip.h"

#include "bouquets_env.h"
#include "screen_host.h"

#include <QPushButton>
#include <QtTest>

using namespace bouquets;
using namespace bouquetstest;

namespace {

// Builds a recipe line whose name is simply the variant id. Leaving price as nullopt gives a line
// with no known price, which margin() needs. The default stock of 10 exceeds the quantities the
// callers pass, so a line is not short by accident.
ListingLine line(const QString& variant, std::optional<double> price, int qty, double stock = 10, bool service = false)
{
    ListingLine l;
    l.variantId = variant;
    l.name = variant;
    l.price = price;
    l.quantity = qty;
    l.stock = stock;
    l.isService = service;
    return l;
}

}  // namespace

class ListingEditorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BouquetsEnv> env;

    // Listing l1 with three photos; its first position deleted twice, the
    // first answer late.
    void serveThreePhotos()
    {
        // The recipe is empty, so what these tests see change in the listing comes from the photo
        // deletes alone.
        env->server.on("GET", "/api/v1/bouquet-listings/l1", FakeReply::json(obj(R"({"id":"l1","name":"Spring",
            "price":1200,"images":["/1.webp","/2.webp","/3.webp"],"recipe":[]})")));
        // Replies are handed out in order. The 150 ms delay on the first leaves time for a second
        // delete to be requested, or a screen destroyed, while the first is still open. Both
        // replies sit on position 0: once "/1.webp" is gone, "/2.webp" has moved from 1 to 0.
        env->server.onSequence("DELETE", "/api/v1/bouquet-listings/l1/images/0",
                               {FakeReply(FakeReply::json(obj(R"({"images":["/2.webp","/3.webp"]})"))).after(150),
                                FakeReply::json(obj(R"({"images":["/3.webp"]})"))});
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init before each test function and again before each data row, so replies
        // and recorded requests from one row do not leak into the next.
        env = std::make_unique<BouquetsEnv>();
        env->signIn();
    }
    void cleanup()
    {
        // The store is reached through core::Store::instance() and outlives the environment, so
        // items left in it would show up in the next test.
        fillStore({});
        env.reset();
    }

    // The list price L, the discount as typed and where it is applied.
    void pricing_data()
    {
        // These columns must keep the types and names that pricing() fetches, and each row must
        // give its values in this order. A mismatch shows up only when the test runs, not when it
        // compiles.
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("percent");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("discountOn");
        QTest::addColumn<double>("final");
        QTest::addColumn<double>("compare");  // -1: none
        QTest::addColumn<bool>("refused");
        // 15 % of 1999 is 299.85, leaving 1699.15, which is expected as the whole amount 1699. The
        // price is typed with a group space, so parsing has to skip it.
        QTest::newRow("15 % of 1999") << "1 999" << true << "15" << false << false << 1699.0 << 1999.0 << false;
        // 12.5 % of 1999 is 249.875, leaving 1749.125 and so 1749. Cutting the percent to 12 would
        // give 1759 instead, which is how this row catches a lost fraction.
        QTest::newRow("12.5 % is a decimal percent") << "1999" << true << "12.5" << false << false << 1749.0 << 1999.0 << false;
        QTest::newRow("12,5 % with a comma") << "1999" << true << "12,5" << false << false << 1749.0 << 1999.0 << false;
        QTest::newRow("100 % is refused") << "1999" << true << "100" << false << false << 0.0 << 1999.0 << true;
        // The final price stops at 0 instead of becoming -999.5, and the compare price is still
        // reported although the save is refused.
        QTest::newRow("150 % is refused") << "1999" << true << "150" << false << false << 0.0 << 1999.0 << true;
        // A typed 0 differs from an empty field: the price stays 1999 with no compare price, as
        // with no discount, yet it is refused because a percent was entered that takes nothing
        // off.
        QTest::newRow("0 % is refused") << "1999" << true << "0" << false << false << 1999.0 << -1.0 << true;
        QTest::newRow("no discount") << "1999" << true << "" << false << false << 1999.0 << -1.0 << false;
        QTest::newRow("amount") << "1 200" << false << "300" << false << false << 900.0 << 1200.0 << false;
        // An amount larger than the price also ends at 0, but the refusal concerns the price,
        // since the range check on the discount applies to percents.
        QTest::newRow("amount clamps at 0") << "1200" << false << "5 000" << false << false << 0.0 << 1200.0 << true;
        // The switch matters only in the wide layout. With wide false the typed discount counts
        // even though discountOn is false, as the rows above show.
        QTest::newRow("wide with the switch off ignores it") << "1200" << false << "300" << true << false << 1200.0 << -1.0 << false;
        QTest::newRow("wide with the switch on") << "1200" << false << "300" << true << true << 900.0 << 1200.0 << false;
        QTest::newRow("price 0 is refused") << "" << false << "" << false << false << 0.0 << -1.0 << true;
    }
    void pricing()
    {
        QFETCH(QString, price);
        QFETCH(bool, percent);
        QFETCH(QString, discount);
        QFETCH(bool, wide);
        QFETCH(bool, discountOn);
        QFETCH(double, final);
        QFETCH(double, compare);
        QFETCH(bool, refused);
        ListingEditor e(std::nullopt);
        e.names[QStringLiteral("ru")] = QStringLiteral("Букет");
        // One valid line and a name are set so that the only thing left to refuse is the price or
        // the discount.
        e.lines = {line(QStringLiteral("v1"), 1000, 1)};
        // Going through typePrice, not the priceText field, marks the price as the user's own, so
        // the line's 1000 does not stand in for it. This matters for the last row, where the typed
        // text is empty.
        e.typePrice(price);
        e.percent = percent;
        e.discountText = discount;
        e.wide = wide;
        e.discountOn = discountOn;
        QCOMPARE(e.finalPrice(), final);
        QCOMPARE(e.comparePrice().value_or(-1), compare);
        QCOMPARE(e.priceProblem().has_value(), refused);
        // A refusal names what is wrong: the discount when it is out of
        // range, else the price.
        if (refused) {
            // The discount is blamed only when it is a percent, is not empty and is in effect. For
            // "100" with percent on this is true and discount_range is expected; for the amount "5
            // 000" it is false and price_required is expected, although both end at a final price
            // of 0.
            const bool badPercent = percent && !discount.isEmpty() && !(wide && !discountOn);
            QCOMPARE(*e.priceProblem(), core::tr(badPercent ? QStringLiteral("discount_range") : QStringLiteral("price_required")));
        }
    }

    void refusedSaveSendsNothing()
    {
        ListingEditor e(std::nullopt);
        e.names[QStringLiteral("uz")] = QStringLiteral("Guldasta");
        e.lines = {line(QStringLiteral("v1"), 1000, 1)};
        e.typePrice(QStringLiteral("1999"));
        e.percent = true;
        e.discountText = QStringLiteral("100");
        // The refusal has to come before any request: the outcome keeps the editor open, carries a
        // single error toast, and the list of writes stays empty.
        const ListingOutcome out = runTask(e.save());
        QVERIFY(!out.close);
        QCOMPARE(out.toasts.size(), 1);
        QCOMPARE(out.toasts.first().text, core::tr(QStringLiteral("discount_range")));
        QVERIFY(out.toasts.first().error);
        QVERIFY(env->writes().isEmpty());
    }

    void margin()
    {
        ListingEditor e(std::nullopt);
        // The line without a price adds nothing to the cost, so the sum is 500 × 2 + 0 × 3 = 1000.
        e.lines = {line(QStringLiteral("v1"), 500, 2), line(QStringLiteral("v2"), std::nullopt, 3)};
        QCOMPARE(e.cost(), 1000.0);
        QCOMPARE(e.priceText, QString());  // lines were set directly
        e.typePrice(QStringLiteral("1200"));
        QCOMPARE(e.margin(), 200.0);
        // The percentage is taken of the selling price, not of the cost: 200 / 1200 is 16.67 %,
        // rounded to 17. Taken of the cost it would be 20.
        QCOMPARE(e.marginPercent(), qint64(17));
        e.lines = {};
        QCOMPARE(e.cost(), 0.0);
    }

    void applyRecord_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("priceText");
        QTest::addColumn<QString>("discountText");
        QTest::addColumn<bool>("discountOn");
        QTest::addColumn<double>("final");
        // The record stores the price to pay and the price before the discount, while the editor
        // shows the earlier price and the amount taken off. Here 1500 goes into the price field
        // and 1500 - 1200 = 300 into the discount, and the final price works out to 1200 again.
        QTest::newRow("price with a compare price") << obj(R"({"price":1200,"comparePrice":1500})") << "1 500" << "300" << true << 1200.0;
        // A compare price equal to the price means no discount, so the switch stays off and the
        // discount field is empty instead of showing 0.
        QTest::newRow("compare equal to price") << obj(R"({"price":1200,"comparePrice":1200})") << "1 200" << "" << false << 1200.0;
        // The price comes as a JSON string here and must be read like a number.
        QTest::newRow("no compare") << obj(R"({"price":"1200"})") << "1 200" << "" << false << 1200.0;
        QTest::newRow("price 0 shows an empty field") << obj(R"({"price":0})") << "" << "" << false << 0.0;
    }
    void applyRecord()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, priceText);
        QFETCH(QString, discountText);
        QFETCH(bool, discountOn);
        QFETCH(double, final);
        ListingEditor e(QStringLiteral("l1"));
        e.apply(record);
        // The wide layout is the one that honours discountOn, so setting it proves that apply()
        // turned the switch on. Were it left off, the first row would give 1500 instead of 1200.
        e.wide = true;
        QCOMPARE(e.priceText, priceText);
        QCOMPARE(e.discountText, discountText);
        QCOMPARE(e.discountOn, discountOn);
        // A loaded discount is an amount, not a percent, and the loaded price counts as already
        // edited, so later recipe changes leave it alone.
        QVERIFY(!e.percent);
        QVERIFY(e.priceEdited);
        QCOMPARE(e.finalPrice(), final);
        if (discountOn) QCOMPARE(e.comparePrice().value_or(-1), 1500.0);
    }

    void namesAndLanguages_data()
    {
        QTest::addColumn<QString>("orgLanguage");
        QTest::addColumn<QStringList>("order");
        // The organisation's language goes first and the other supported ones keep the order ru,
        // uz, en. An unsupported one is not added to the list.
        QTest::newRow("fr falls back to ru") << "fr" << QStringList{"ru", "uz", "en"};
        QTest::newRow("uz first") << "uz" << QStringList{"uz", "ru", "en"};
        QTest::newRow("en first") << "en" << QStringList{"en", "ru", "uz"};
    }
    void namesAndLanguages()
    {
        QFETCH(QString, orgLanguage);
        QFETCH(QStringList, order);
        // Signs in again over the sign-in from init, this time with the row's language. It has to
        // happen before the editor is built, because nameLang is already expected to be set right
        // after construction.
        env->signIn(QStringLiteral("owner"), orgLanguage);
        QCOMPARE(ListingEditor::langOrder(), order);
        ListingEditor e(QStringLiteral("l1"));
        QCOMPARE(e.nameLang, order.first());
        // With names empty, the plain name fills the first language only. The recipe line also
        // mixes JSON types on purpose: the numeric id 7 becomes the text "7", and the quantity
        // "3.7" is cut to 3, not rounded to 4.
        e.apply(obj(R"({"name":"Spring","names":{},"recipe":[{"variantId":7,"productName":"Rose","quantity":"3.7","price":"100"}]})"));
        for (const QString& lang : ListingEditor::languages())
            QCOMPARE(e.names.value(lang), lang == order.first() ? QStringLiteral("Spring") : QString());
        QCOMPARE(e.lines.size(), 1);
        QCOMPARE(e.lines.first().variantId, QStringLiteral("7"));
        QCOMPARE(e.lines.first().quantity, 3);
        // The record says nothing of either flag, so these are the defaults: active, but not shown
        // on the site.
        QVERIFY(e.active);
        QVERIFY(!e.onSite);
    }

    void linesFollowThePriceUntilTyped()
    {
        // The same variant has 3 at L1 and 7 at L2. The two different numbers reveal whether the
        // editor counts one location or their sum. The service has no inventory at all.
        fillStore(arr(R"([{"id":"p1","name":"Rose","variants":[{"id":"v1","price":1200,"inventory":[{"locationId":"L1","quantity":3},{"locationId":"L2","quantity":7}]}]},
                          {"id":"p2","name":"Wrap","isService":true,"variants":[{"id":"v2","price":500}]}])"));
        const QList<core::ItemPtr>& items = core::Store::instance().items();
        ListingEditor e(std::nullopt);
        e.addItem(*items.at(0));
        QCOMPARE(e.priceText, QStringLiteral("1 200"));
        // Only the signed-in location counts, so the stock is 3 and not 10.
        QCOMPARE(e.lines.first().stock, 3.0);
        // Adding the same variant again raises the quantity of its line instead of adding a second
        // line, and the untyped price follows: 2 × 1200 = 2400.
        e.addItem(*items.at(0));  // the same stem again
        QCOMPARE(e.lines.size(), 1);
        QCOMPARE(e.lines.first().quantity, 2);
        QCOMPARE(e.priceText, QStringLiteral("2 400"));
        // A quantity below 1 is raised to 1; the line is not removed.
        e.setQty(0, 0);
        QCOMPARE(e.lines.first().quantity, 1);
        // From here on the price belongs to the user. Adding the 500 service must leave 3 000 in
        // place.
        e.typePrice(QStringLiteral("3 000"));
        e.addItem(*items.at(1));
        QCOMPARE(e.priceText, QStringLiteral("3 000"));
        // A service has no stock to run out of, so its line is not short even with no inventory
        // recorded.
        QVERIFY(!e.lines.at(1).isShort());
        // 5 wanted against 3 in stock makes the line short, but the quantity is kept as asked and
        // inRecipe reports the full 5.
        e.setQty(0, 5);
        QVERIFY(e.lines.at(0).isShort());
        QCOMPARE(e.inRecipe().value(QStringLiteral("v1")), 5);

        // Without a location the stock of every location counts.
        runTask(core::Session::instance().signOut());  // a sign-in without a location keeps the last one
        env->signIn(QStringLiteral("owner"), QStringLiteral("ru"), QString());
        // A fresh editor is needed because the first one holds a line whose stock was taken at the
        // old location. Now 3 + 7 = 10 is expected.
        ListingEditor other(std::nullopt);
        other.addItem(*items.at(0));
        QVERIFY(core::Session::instance().locationId().isEmpty());
        QCOMPARE(other.lines.first().stock, 10.0);
    }

    void saveBody()
    {
        ListingEditor e(std::nullopt);
        e.names[QStringLiteral("uz")] = QStringLiteral("  Guldasta ");
        e.lines = {line(QStringLiteral("v1"), 1000, 2)};
        e.typePrice(QStringLiteral("2000"));
        // Names are trimmed and languages without text are left out of the object. An absent
        // compare price or badge is sent as an explicit null, and recipe lines carry just the
        // variant id and quantity, without name, price or stock.
        QJsonObject body = e.saveBody();
        QCOMPARE(body.value("names").toObject(), obj(R"({"uz":"Guldasta"})"));
        QCOMPARE(body.value("descriptions").toObject(), QJsonObject());
        QVERIFY(body.value("comparePrice").isNull());
        QVERIFY(body.value("badge").isNull());
        QVERIFY(!body.contains("isActive"));
        QCOMPARE(body.value("recipe").toArray(), arr(R"([{"variantId":"v1","quantity":2}])"));
        // Having an id is what makes this an existing listing, and isActive joins the body only
        // then. On creation the key is left out altogether.
        e.id = QStringLiteral("l1");
        e.badge = QStringLiteral("new");
        body = e.saveBody();
        QCOMPARE(body.value("isActive"), QJsonValue(true));
        QCOMPARE(body.value("badge"), QJsonValue("new"));
    }

    // A new listing with two photos: created, then the photos uploaded in order.
    void createWithPhotos()
    {
        // The new id l9 comes from this reply, and the upload addresses below depend on it, so
        // photos cannot be sent before the listing exists.
        env->server.on("POST", "/api/v1/bouquet-listings", FakeReply::json(obj(R"({"id":"l9"})"), 201));
        env->server.onSequence("POST", "/api/v1/bouquet-listings/l9/image",
                               {FakeReply::json(obj(R"({"images":["/a.webp"]})"), 201),
                                FakeReply::json(obj(R"({"images":["/a.webp","/b.webp"]})"), 201)});
        ListingEditor e(std::nullopt);
        e.names[QStringLiteral("ru")] = QStringLiteral("Весна");
        e.lines = {line(QStringLiteral("v1"), 1000, 3)};
        e.typePrice(QStringLiteral("3500"));
        // Without an id there is nowhere to upload to, so addPhoto keeps the photo in pending and
        // sends nothing until save.
        runTask(e.addPhoto("one", QStringLiteral("a.jpg")));
        runTask(e.addPhoto("two", QStringLiteral("b.jpg")));
        QCOMPARE(e.pending.size(), 2);
        QVERIFY(env->writes().isEmpty());
        const ListingOutcome out = runTask(e.save());
        QVERIFY(out.close);
        QVERIFY(out.toasts.isEmpty());
        QCOMPARE(env->writes(), (QStringList{"POST /bouquet-listings", "POST /bouquet-listings/l9/image", "POST /bouquet-listings/l9/image"}));
        // Each upload reply holds the full list of photos, so the images end as the last reply
        // gives them and are not appended twice.
        QCOMPARE(e.images, (QStringList{"/a.webp", "/b.webp"}));
        QVERIFY(e.pending.isEmpty());
        const QJsonObject body = env->lastBody("POST", "/bouquet-listings");
        QCOMPARE(body.value("price").toDouble(), 3500.0);
        QVERIFY(!body.contains("isActive"));
    }

    void createOffline_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<QString>("toastKey");
        // The message depends on whether photos are waiting: the user is told that they come
        // later, or just that the listing was queued.
        QTest::newRow("with photos") << 2 << "fl_photos_later";
        QTest::newRow("without photos") << 0 << "fl_queued";
    }
    void createOffline()
    {
        QFETCH(int, photos);
        QFETCH(QString, toastKey);
        // Dropping the connection stands for being offline, unlike an error reply, which would
        // mean that the server had answered.
        env->server.on("POST", "/api/v1/bouquet-listings", FakeReply::close());
        ListingEditor e(std::nullopt);
        e.names[QStringLiteral("ru")] = QStringLiteral("Весна");
        e.lines = {line(QStringLiteral("v1"), 1000, 1)};
        for (int i = 0; i < photos; ++i) e.pending.append({"x", QStringLiteral("p.jpg")});
        const ListingOutcome out = runTask(e.save());
        QVERIFY(out.close);
        QCOMPARE(out.toasts.size(), 1);
        QCOMPARE(out.toasts.first().text, core::tr(toastKey));
        // A listing queued offline is known only by a local id, which the server could not
        // resolve, so no upload may go to that address.
        QCOMPARE(env->server.count("POST", "/api/v1/bouquet-listings/local-1/image"), 0);
    }

    void pendingPhotoFailureGoesOn()
    {
        env->server.on("POST", "/api/v1/bouquet-listings", FakeReply::json(obj(R"({"id":"l9"})"), 201));
        // The middle upload fails and the third reply lists a and c. Three requests in total show
        // that the failure neither stops the rest nor triggers a retry within this save.
        env->server.onSequence("POST", "/api/v1/bouquet-listings/l9/image",
                               {FakeReply::json(obj(R"({"images":["/a.webp"]})"), 201), FakeReply::error(500, QStringLiteral("disk")),
                                FakeReply::json(obj(R"({"images":["/a.webp","/c.webp"]})"), 201)});
        ListingEditor e(std::nullopt);
        e.names[QStringLiteral("en")] = QStringLiteral("Spring");
        e.lines = {line(QStringLiteral("v1"), 1000, 1)};
        for (const char* n : {"a", "b", "c"}) e.pending.append({n, QString::fromLatin1(n) + QStringLiteral(".jpg")});
        const ListingOutcome out = runTask(e.save());
        QVERIFY(out.close);
        // One toast reports the failure, and the editor still closes because the listing itself
        // was created.
        QCOMPARE(out.toasts.size(), 1);
        QCOMPARE(out.toasts.first().text, core::tr(QStringLiteral("fl_upload_failed")));
        QCOMPARE(env->server.count("POST", "/api/v1/bouquet-listings/l9/image"), 3);
        QCOMPARE(e.images, (QStringList{"/a.webp", "/c.webp"}));
    }

    // An existing listing: its recipe edited and saved; a photo removed while
    // offline goes alone; photo upload refusals.
    void editExisting()
    {
        // Nearly every value here differs from an editor default or from its neighbour: inactive,
        // on the storefront, with a badge. If load or save dropped one, the body checked at the
        // end would show it.
        env->server.on("GET", "/api/v1/bouquet-listings/l1", FakeReply::json(obj(R"({"id":"l1","name":"Spring",
            "names":{"ru":"Весна"},"price":1200,"comparePrice":1500,"isActive":false,"showOnStorefront":true,"badge":"sale",
            "images":["/1.webp","/2.webp","/3.webp"],
            "recipe":[{"variantId":"v1","productId":"p1","productName":"Rose","price":300,"availableStock":10,"quantity":4}]})")));
        env->server.on("PATCH", "/api/v1/bouquet-listings/l1", FakeReply::json(obj(R"({"id":"l1"})")));
        // Only position 1 is answered, the place of "/2.webp" in the loaded list, and the answer
        // is a dropped connection.
        env->server.on("DELETE", "/api/v1/bouquet-listings/l1/images/1", FakeReply::close());
        ListingEditor e(QStringLiteral("l1"));
        runTask(e.load());
        QVERIFY(!e.error);
        QCOMPARE(e.images.size(), 3);
        QVERIFY(!e.active);
        e.setQty(0, 5);
        QCOMPARE(e.priceText, QStringLiteral("1 500"));  // a loaded price does not follow the lines

        // With no reply to take a list from, the photo leaves the editor's own list at once and
        // the delete is queued for later. The queue names the position the photo had before it was
        // removed.
        runTask(e.removePhoto("/2.webp"));
        QCOMPARE(e.images, (QStringList{"/1.webp", "/3.webp"}));
        QCOMPARE(env->hooks.queued, QStringList{"DELETE /bouquet-listings/l1/images/1"});

        const ListingOutcome out = runTask(e.save());
        QVERIFY(out.close);
        const QJsonObject body = env->lastBody("PATCH", "/bouquet-listings/l1");
        QCOMPARE(body.value("recipe").toArray(), arr(R"([{"variantId":"v1","quantity":5}])"));
        // The body carries the price after the discount, 1500 - 300 = 1200, with 1500 as the
        // compare price, so an unchanged price goes back just as it was loaded.
        QCOMPARE(body.value("price").toDouble(), 1200.0);
        QCOMPARE(body.value("comparePrice").toDouble(), 1500.0);
        QCOMPARE(body.value("isActive"), QJsonValue(false));
        QCOMPARE(body.value("showOnStorefront"), QJsonValue(true));
        QCOMPARE(body.value("badge"), QJsonValue("sale"));
    }

    // Two photos deleted quickly, the second before the first is answered:
    // the server deletes by position, so the second goes after the first,
    // at the place its photo has then.
    void quickPhotoDeletesRemoveTheChosenPhotos()
    {
        serveThreePhotos();
        // This reply exists to expose a stale position. After "/1.webp" is gone, position 1 holds
        // "/3.webp", so sending the second delete there would remove the wrong photo and leave
        // "/2.webp".
        env->server.on("DELETE", "/api/v1/bouquet-listings/l1/images/1", FakeReply::json(obj(R"({"images":["/2.webp"]})")));
        ListingEditor e(QStringLiteral("l1"));
        runTask(e.load());
        // The three calls are made before any of them is run to its end. They name photos by path,
        // not by position, which lets the position be worked out when the delete is actually sent.
        auto first = e.removePhoto("/1.webp");
        auto second = e.removePhoto("/2.webp");
        auto gone = e.removePhoto("/9.webp");  // not in the list: nothing is sent
        runTask(std::move(first));
        runTask(std::move(second));
        runTask(std::move(gone));
        QCOMPARE(env->server.count("DELETE", "/api/v1/bouquet-listings/l1/images/0"), 2);
        QCOMPARE(env->server.count("DELETE", "/api/v1/bouquet-listings/l1/images/1"), 0);
        QCOMPARE(e.images, QStringList{"/3.webp"});
    }

    // The listing screen closed while one photo delete is answered and
    // another waits its turn: both photos are deleted all the same, and the
    // editor goes once they are.
    void photoDeletesOutliveTheScreen()
    {
        serveThreePhotos();
        // Created on the heap because the test deletes it halfway, while its editor must live on.
        auto* screen = new BouquetListingScreen(QStringLiteral("l1"));
        QTRY_COMPARE(screen->editor()->images.size(), 3);
        // A QPointer turns null when its object is destroyed, so it can be watched safely after
        // the screen is gone. A plain pointer would dangle.
        const QPointer<ListingEditor> editor = screen->editor();
        screen->removePhoto("/1.webp");
        screen->removePhoto("/2.webp");
        delete screen;
        QTRY_COMPARE(env->server.count("DELETE", "/api/v1/bouquet-listings/l1/images/0"), 2);
        QTRY_VERIFY(editor.isNull());
        QCOMPARE(env->server.count("DELETE", "/api/v1/bouquet-listings/l1/images/1"), 0);
    }

    // A photo delete confirmed on the screen while an earlier delete is
    // answered goes out all the same, after the first, at the place its
    // photo has then; in both layouts.
    void deleteConfirmedWhileAnEarlierOneLands_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 420;
        QTest::newRow("wide") << 1280;
    }
    void deleteConfirmedWhileAnEarlierOneLands()
    {
        QFETCH(int, width);
        bool answerFirst = false;
        env->server.on("GET", "/api/v1/bouquet-listings/l1", FakeReply::json(obj(R"({"id":"l1","name":"Spring",
            "price":1200,"images":["/1.webp","/2.webp","/3.webp"],"recipe":[]})")));
        // The first answer is held back until answerFirst turns true, so the test decides when it
        // lands instead of relying on a delay.
        env->server.onSequence("DELETE", "/api/v1/bouquet-listings/l1/images/0",
                               {FakeReply(FakeReply::json(obj(R"({"images":["/2.webp","/3.webp"]})"))).until([&] { return answerFirst; }),
                                FakeReply::json(obj(R"({"images":["/3.webp"]})"))});
        auto* screen = new BouquetListingScreen(QStringLiteral("l1"));
        testsupport::ScreenHost host(screen, width, 900);
        QTRY_COMPARE(screen->editor()->images.size(), 3);
        // Looked up anew at each use, so that no pointer to a strip is kept while the screen
        // updates.
        const auto strip = [&] { return host.window->findChild<kit::PhotoStrip*>("listingPhotos"); };
        const auto confirmShown = [&]() -> QPushButton* {
            // Hidden buttons of the same name are skipped; only a confirmation that is on show may
            // be clicked.
            for (QPushButton* b : host.window->findChildren<QPushButton*>("confirmButton"))
                if (b->isVisible()) return b;
            return nullptr;
        };
        QTRY_VERIFY(strip() && strip()->tiles().size() >= 3);
        strip()->tapStored(0);
        QPushButton* yes = nullptr;
        QTRY_VERIFY((yes = confirmShown()));
        QTest::mouseClick(yes, Qt::LeftButton);
        QTRY_COMPARE(env->server.count("DELETE", "/api/v1/bouquet-listings/l1/images/0"), 1);

        // The confirmation is opened while the list still has three photos, with "/2.webp" at 1,
        // and then left unanswered.
        strip()->tapStored(1);  // "/2.webp"
        QTRY_VERIFY((yes = confirmShown()));
        answerFirst = true;
        // The list has to shrink before the click, which is the case under test: the confirmation
        // was opened for position 1, but its photo is now at 0 and "/3.webp" has taken its old
        // place.
        QTRY_COMPARE(screen->editor()->images, QStringList({"/2.webp", "/3.webp"}));
        QTRY_COMPARE(strip()->tiles().first()->objectName(), QStringLiteral("photoTile"));
        QTest::mouseClick(yes, Qt::LeftButton);
        QTRY_COMPARE(env->server.count("DELETE", "/api/v1/bouquet-listings/l1/images/0"), 2);
        QTRY_COMPARE(screen->editor()->images, QStringList{"/3.webp"});
        QCOMPARE(env->server.count("DELETE", "/api/v1/bouquet-listings/l1/images/1"), 0);
    }

    // A recipe row of a product's usage card opens that listing's editor
    // through what the bouquets feature registers.
    void usageRowOpensTheListing()
    {
        // Registration comes before the product screen is used, since the row can open a listing
        // only through what the feature has registered.
        bouquets::registerFeature();
        for (const char* list : {"/api/v1/categories", "/api/v1/brands", "/api/v1/units"})
            env->server.on("GET", list, FakeReply::json(QJsonArray()));
        env->server.on("GET", "/api/v1/products/p1", FakeReply::json(obj(R"({"id":"p1","name":"Rose",
            "variants":[{"id":"v1","price":300}]})")));
        env->server.on("GET", "/api/v1/products/p1/usage", FakeReply::json(obj(R"({"reservations":[],
            "listings":[{"id":"l1","name":"Spring","perUnit":7}]})")));
        env->server.on("GET", "/api/v1/bouquet-listings/l1", FakeReply::json(obj(R"({"id":"l1","name":"Spring",
            "price":1200,"images":[],"recipe":[]})")));
        auto* editor = new catalog::ProductEditScreen(QStringLiteral("p1"));
        testsupport::ScreenHost host(editor, 420, 900);
        QWidget* row = nullptr;
        QTRY_VERIFY((row = host.window->findChild<QWidget*>("usageListing_l1")));
        // Opened from the keyboard, so the row has to accept focus and react to Return.
        row->setFocus();
        QTest::keyClick(row, Qt::Key_Return);
        BouquetListingScreen* opened = nullptr;
        QTRY_VERIFY((opened = host.window->findChild<BouquetListingScreen*>()));
        // A single request shows that the listing is loaded once on opening.
        QTRY_COMPARE(env->server.count("GET", "/api/v1/bouquet-listings/l1"), 1);
        QCOMPARE(opened->editor()->id, std::optional<QString>(QStringLiteral("l1")));
    }

    void photoUploadRefusals_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toastKey");
        QTest::addColumn<QStringList>("images");
        QTest::newRow("too big") << FakeReply::error(413, QStringLiteral("big")) << "fl_file_too_big" << QStringList{"/1.webp"};
        QTest::newRow("refused") << FakeReply::error(400, QStringLiteral("bad")) << "fl_upload_failed" << QStringList{"/1.webp"};
        // A dropped connection is not a failure: the toast says that the photo is queued, but the
        // image list does not grow, as the server has not named the file yet.
        QTest::newRow("offline waits") << FakeReply::close() << "st_photo_queued" << QStringList{"/1.webp"};
    }
    void photoUploadRefusals()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, toastKey);
        QFETCH(QStringList, images);
        env->server.on("POST", "/api/v1/bouquet-listings/l1/image", reply);
        // With an id set, addPhoto uploads straight away instead of filling pending. The images
        // are set by hand, so no load is needed.
        ListingEditor e(QStringLiteral("l1"));
        e.images = {QStringLiteral("/1.webp")};
        const ListingOutcome out = runTask(e.addPhoto("x", QStringLiteral("p.jpg")));
        QCOMPARE(out.toasts.size(), 1);
        QCOMPARE(out.toasts.first().text, core::tr(toastKey));
        QCOMPARE(e.images, images);
        // The flag must be cleared after a failure too, or the editor would go on looking busy.
        QVERIFY(!e.uploading);
    }

    void compositesAreLeftOutOfThePicker()
    {
        fillStore(arr(R"([{"id":"p1","name":"Rose","variants":[{"id":"v1","price":1200}]},
                          {"id":"b1","name":"Ready bouquet","productType":"composite","variants":[{"id":"bv1","price":90000}]},
                          {"id":"p2","name":"Wrap","isService":true,"variants":[{"id":"v2","price":500}]}])"));
        const QSet<QString> composites = runTask(compositeProductIds());
        QCOMPARE(composites, QSet<QString>{QStringLiteral("b1")});
        const QList<core::ItemPtr>& items = core::Store::instance().items();
        // A query of blanks counts as no query, so both products that are not composites are
        // returned.
        QCOMPARE(stemRows(items, composites, QStringLiteral("   ")).size(), 2);
        // "Ready bouquet" matches the text but is a composite, so the exclusion wins over the
        // match.
        QCOMPARE(stemRows(items, composites, QStringLiteral("ready")).size(), 0);
        QCOMPARE(stemRows(items, composites, QStringLiteral(" WRAP ")).size(), 1);
        // With an empty set nothing is excluded and the composite comes back, which shows that the
        // set, not the item itself, decides.
        QCOMPARE(stemRows(items, {}, QString()).size(), 3);
        const core::ItemPtr wrap = stemRows(items, composites, QStringLiteral("wrap")).first();
        QVERIFY(!stemSubtitle(*wrap).contains(core::tr(QStringLiteral("stock"))));
        const core::ItemPtr rose = stemRows(items, composites, QStringLiteral("rose")).first();
        // A stem with no inventory shows a stock of 0, while the service above shows no stock at
        // all.
        QVERIFY(stemSubtitle(*rose).endsWith(core::tr(QStringLiteral("stock")) + QStringLiteral(": 0")));
    }
};

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included after the
// class definition; without it the meta-object code would be missing at link time.
KESTROVA_TEST(ListingEditorTest)
#include "test_listing_editor.moc"
