/*
 * Grows the demo fixture into a larger shop and checks it twice: first by walking the JSON, then
 * by handing it to a DevApi and asking for lists as a signed-in user. The first test gathers unit,
 * variant, customer and supplier ids into sets, and checks the sales and the grown documents
 * against them, so the catalog has to be walked before the rest. Both tests use the same small
 * sizes, so the totals the server reports can be compared with the ones requested. The requests go
 * straight to the handler as in-memory records, without a socket.
 */
#include "test_registry.h"
#include "dev_api.h"
#include "dev_big_shop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>
#include <QtTest>

#include <functional>

using testsupport::DevApi;
using testsupport::FakeReply;
using testsupport::RecordedRequest;

namespace {

// A small big shop: the same rows as the real one, few enough for a test.
testsupport::BigShopSize smallBigShop()
{
    // Products and variants are separate totals: 740 variants spread over 300 products means that
    // some products carry several. Stocktakes and their lines multiply instead, so 3 documents of
    // 25 lines give 75 lines.
    testsupport::BigShopSize size;
    size.products = 300;
    size.variants = 740;
    size.customers = 60;
    size.sales = 400;
    size.orders = 50;
    size.purchaseOrders = 20;
    size.stocktakes = 3;
    size.stocktakeLines = 25;
    size.suppliers = 9;
    size.expenses = 30;
    size.movements = 40;
    return size;
}

// An empty or absent "orgs" array yields an empty object here rather than a crash, and the row
// counts checked later then fail.
QJsonObject firstOrg(const QJsonObject& fixture) { return fixture.value(QLatin1String("orgs")).toArray().at(0).toObject(); }

// A missing key gives an empty list, and a loop over that passes without checking anything. This
// is why the tests compare list sizes as well as looking at the rows.
QList<QJsonObject> rowsOf(const QJsonObject& org, const char* name)
{
    QList<QJsonObject> out;
    for (const QJsonValue& v : org.value(QLatin1String(name)).toArray()) out << v.toObject();
    return out;
}

// The thirteenth digit must bring the weighted sum of the first twelve up to a multiple of ten.
// For 2000000000015 the sum is 2*1 + 1*3 = 5, so the last digit has to be 10 - 5 = 5.
bool validEan13(const QString& code)
{
    if (code.size() != 13) return false;
    int sum = 0;
    for (int i = 0; i < 12; ++i) sum += code.at(i).digitValue() * (i % 2 ? 3 : 1);
    // The outer remainder handles a sum that already ends in 0: 10 - 0 would be 10, which no
    // single digit can equal, and it becomes 0.
    return code.at(12).digitValue() == (10 - sum % 10) % 10;
}

}  // namespace

// The demo shop grown big for the development server: the totals asked for,
// rows that point at what exists, the same shop on every run, and a server
// that serves it.
class DevBigShopTest : public QObject {
    Q_OBJECT

    QJsonObject demo = DevApi::readFixture(DevApi::demoFixturePath());

private Q_SLOTS:
    void grownShopHoldsTogether()
    {
        const testsupport::BigShopSize size = smallBigShop();
        const QJsonObject fixture = testsupport::bigShopFixture(demo, size);
        // Growing the same demo with the same sizes twice must give equal JSON, so an unseeded
        // random value or a clock reading in the generated rows would show up here.
        QCOMPARE(testsupport::bigShopFixture(demo, size), fixture);
        const QJsonObject org = firstOrg(fixture);

        // The totals count the shop's own rows in.
        const QList<QJsonObject> products = rowsOf(org, "products");
        QCOMPARE(products.size(), qsizetype(size.products));
        // These sets span the whole shop, not one product, so an id or barcode repeated under two
        // different products is caught. variantIds is read again by the sale, order, purchase
        // order and stocktake checks below.
        QSet<QString> variantIds, barcodes, unitIds;
        for (const QJsonObject& u : rowsOf(org, "units")) unitIds << u.value(QLatin1String("id")).toString();
        int variants = 0;
        for (const QJsonObject& p : products) {
            // Each product is sold by a unit of the shop.
            QVERIFY2(unitIds.contains(p.value(QLatin1String("unitId")).toString()), qPrintable(p.value(QLatin1String("id")).toString()));
            // The product holds its unit twice, as an id and as an embedded object, and the two
            // must agree.
            QCOMPARE(p.value(QLatin1String("unit")).toObject().value(QLatin1String("id")), p.value(QLatin1String("unitId")));
            for (const QJsonValue& v : p.value(QLatin1String("variants")).toArray()) {
                ++variants;
                const QString id = v.toObject().value(QLatin1String("id")).toString();
                QVERIFY2(!variantIds.contains(id), qPrintable(id));
                variantIds << id;
                const QString barcode = v.toObject().value(QLatin1String("barcode")).toString();
                // A variant may go without a barcode. The skip has to come before the uniqueness
                // check, or the second such variant would count as a duplicate of the first.
                if (barcode.isEmpty()) continue;
                QVERIFY2(!barcodes.contains(barcode), qPrintable(barcode));
                barcodes << barcode;
                // Only ids starting with "var-b" are held to the check digit; barcodes on other
                // variants need only be unique.
                if (id.startsWith(QLatin1String("var-b"))) QVERIFY2(validEan13(barcode), qPrintable(barcode));
            }
        }
        QCOMPARE(variants, size.variants);
        QCOMPARE(rowsOf(org, "customers").size(), qsizetype(size.customers));
        QCOMPARE(rowsOf(org, "salesHistory").size(), qsizetype(size.sales));
        QCOMPARE(rowsOf(org, "orders").size(), qsizetype(size.orders));
        QCOMPARE(rowsOf(org, "purchaseOrders").size(), qsizetype(size.purchaseOrders));
        QCOMPARE(rowsOf(org, "suppliers").size(), qsizetype(size.suppliers));

        // Every line names a variant of the catalog; a sale is paid in full.
        QSet<QString> customerIds, supplierIds;
        for (const QJsonObject& c : rowsOf(org, "customers")) customerIds << c.value(QLatin1String("id")).toString();
        for (const QJsonObject& s : rowsOf(org, "suppliers")) supplierIds << s.value(QLatin1String("id")).toString();
        QSet<double> saleNumbers;
        for (const QJsonObject& sale : rowsOf(org, "salesHistory")) {
            double total = 0;
            for (const QJsonValue& l : sale.value(QLatin1String("items")).toArray()) {
                QVERIFY(variantIds.contains(l.toObject().value(QLatin1String("variantId")).toString()));
                // The line discount is an amount for the whole line, not for one piece: 2 pieces
                // at 9000 with a discount of 1000 add 17000.
                total += l.toObject().value(QLatin1String("unitPrice")).toDouble() * l.toObject().value(QLatin1String("quantity")).toDouble() -
                         l.toObject().value(QLatin1String("discount")).toDouble();
            }
            double paid = 0;
            for (const QJsonValue& p : sale.value(QLatin1String("payments")).toArray()) paid += p.toObject().value(QLatin1String("amount")).toDouble();
            // The sale's own discount comes off after the line discounts. With lines worth 17000
            // and a sale discount of 500, the payments together must make 16500.
            QCOMPARE(paid, total - sale.value(QLatin1String("discount")).toDouble());
            // A sale without a customer is allowed, so the id is looked up only when the key is
            // present.
            if (sale.contains(QLatin1String("customerId")))
                QVERIFY(customerIds.contains(sale.value(QLatin1String("customerId")).toString()));
            const double number = sale.value(QLatin1String("number")).toDouble();
            QVERIFY(!saleNumbers.contains(number));
            saleNumbers << number;
            // Counting today as 0, a limit of 364 keeps the sales within 365 days.
            QVERIFY(sale.value(QLatin1String("daysAgo")).toInt() <= 364);
        }
        // The grown orders and purchase orders (the demo's own may name
        // products it no longer sells).
        const auto grown = [](const QList<QJsonObject>& rows, const char* prefix) {
            QList<QJsonObject> out;
            for (const QJsonObject& r : rows)
                if (r.value(QLatin1String("id")).toString().startsWith(QLatin1String(prefix))) out << r;
            return out;
        };
        for (const QJsonObject& order : grown(rowsOf(org, "orders"), "ord-b"))
            for (const QJsonValue& l : order.value(QLatin1String("items")).toArray())
                QVERIFY(variantIds.contains(l.toObject().value(QLatin1String("variantId")).toString()));
        for (const QJsonObject& po : grown(rowsOf(org, "purchaseOrders"), "po-b")) {
            QVERIFY(supplierIds.contains(po.value(QLatin1String("supplierId")).toString()));
            for (const QJsonValue& l : po.value(QLatin1String("items")).toArray())
                QVERIFY(variantIds.contains(l.toObject().value(QLatin1String("variantId")).toString()));
        }
        // Unlike the other totals, size.stocktakes counts only the added documents, so those
        // already in the demo are skipped by prefix before counting.
        int grownDocs = 0;
        for (const QJsonObject& doc : rowsOf(org, "stocktakes")) {
            if (!doc.value(QLatin1String("id")).toString().startsWith(QLatin1String("stk-b"))) continue;
            ++grownDocs;
            const QJsonArray lines = doc.value(QLatin1String("items")).toArray();
            QCOMPARE(lines.size(), qsizetype(size.stocktakeLines));
            // The stored count must match the lines really present, since a reader of the document
            // may trust either.
            QCOMPARE(doc.value(QLatin1String("itemsCount")).toInt(), size.stocktakeLines);
            for (const QJsonValue& l : lines) QVERIFY(variantIds.contains(l.toObject().value(QLatin1String("variantId")).toString()));
        }
        QCOMPARE(grownDocs, size.stocktakes);
    }

    // The server seeded with it answers the lists with the totals.
    void serverServesIt()
    {
        const testsupport::BigShopSize size = smallBigShop();
        DevApi api(testsupport::bigShopFixture(demo, size));
        // Sends one request to the handler and returns the status with the parsed body. A reply
        // that is not a JSON object comes back as an empty object, so lookups in it give defaults.
        const auto call = [&api](const QByteArray& method, const QString& target, const QJsonObject& body = {},
                                 const QString& token = {}) {
            RecordedRequest r;
            r.method = method;
            // The host is only there to make a complete URL that QUrl can split into path and
            // query; nothing connects to it.
            const QUrl url(QStringLiteral("http://127.0.0.1/api/v1") + target);
            r.path = url.path();
            r.query = QUrlQuery(url.query());
            if (!body.isEmpty()) r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
            r.headers.insert("content-type", "application/json");
            if (!token.isEmpty()) r.headers.insert("authorization", "Bearer " + token.toUtf8());
            const FakeReply reply = api.handle(r);
            return std::make_pair(reply.status, QJsonDocument::fromJson(reply.body).object());
        };
        const auto owner = api.demoLogins().first();
        const QString token =
            call("POST", "/auth/login", QJsonObject{{"email", owner.email}, {"password", owner.password}}).second.value("token").toString();
        // Stops here if the login failed, because the list requests below depend on the token.
        QVERIFY(!token.isEmpty());

        const struct {
            const char* path;
            int total;
        } lists[] = {
            {"/customers?page=1&limit=20", size.customers},
            {"/sales?page=1&limit=20", size.sales},
            {"/orders?page=1&limit=20", size.orders},
            {"/purchase-orders?page=1&limit=20", size.purchaseOrders},
        };
        for (const auto& list : lists) {
            const auto [status, answer] = call("GET", QString::fromLatin1(list.path), {}, token);
            QCOMPARE(status, 200);
            // The total must cover the whole list although a page holds at most 20 rows, so it is
            // compared with the requested size and not with the length of "data".
            QVERIFY2(answer.value("total").toInt() >= list.total, list.path);
            QVERIFY(!answer.value("data").toArray().isEmpty());
        }
        // The second grown stocktake is fetched alone, to check that a single document arrives
        // with its full set of 25 lines.
        const auto [status, doc] = call("GET", QStringLiteral("/stocktakes/stk-b002"), {}, token);
        QCOMPARE(status, 200);
        QCOMPARE(doc.value("items").toArray().size(), qsizetype(size.stocktakeLines));
    }
};

KESTROVA_TEST_GUILESS(DevBigShopTest)
#include "test_dev_big_shop.moc"
