// The development server keeps figures it worked out from the rows (the
// variants' places among the products, customers' totals, stock counts,
// analytics answers, the sales read back): a write, or rows added straight
// to a collection, must show in the next answer as if nothing were kept.

#include "test_registry.h"
#include "dev_api.h"
#include "dev_big_shop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

using testsupport::DevApi;
using testsupport::FakeReply;
using testsupport::RecordedRequest;

class DevKeptFiguresTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DevApi> api;
    QString token;
    const QString org = QStringLiteral("org-demo");

    QJsonValue json(const QByteArray& method, const QString& target, const QJsonObject& body = {})
    {
        RecordedRequest r;
        r.method = method;
        const QUrl url(QStringLiteral("http://127.0.0.1/api/v1") + target);
        r.path = url.path();
        r.query = QUrlQuery(url.query());
        if (!body.isEmpty()) r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        r.headers.insert("content-type", "application/json");
        if (!token.isEmpty()) r.headers.insert("authorization", "Bearer " + token.toUtf8());
        const FakeReply reply = api->handle(r);
        if (reply.status < 200 || reply.status >= 300)
            QTest::qFail(qPrintable(QStringLiteral("%1 %2: %3 %4").arg(QString::fromLatin1(method), target).arg(reply.status)
                                        .arg(QString::fromUtf8(reply.body))), __FILE__, __LINE__);
        return QJsonDocument::fromJson("[" + reply.body + "]").array().at(0);
    }
    double number(const QString& target, const char* key) { return json("GET", target).toObject().value(QLatin1String(key)).toDouble(); }

    // The stock of a variant at a location as the product rows hold it.
    double storedStock(const QString& variantId, const QString& location)
    {
        for (const QJsonObject& p : api->rows(org, QStringLiteral("products")))
            for (const QJsonValue& v : p.value(QLatin1String("variants")).toArray()) {
                if (v.toObject().value(QLatin1String("id")).toString() != variantId) continue;
                for (const QJsonValue& e : v.toObject().value(QLatin1String("inventory")).toArray())
                    if (e.toObject().value(QLatin1String("locationId")).toString() == location)
                        return e.toObject().value(QLatin1String("quantity")).toDouble();
                return 0;
            }
        return -1;
    }

    // A goods variant of the catalog with a price, from its end.
    QJsonObject lastVariant()
    {
        QList<QJsonObject> products = api->rows(org, QStringLiteral("products"));
        for (qsizetype i = products.size() - 1; i >= 0; --i) {
            const QJsonObject p = products.at(i);
            if (p.value(QLatin1String("isService")).toBool() || !p.value(QLatin1String("isActive")).toBool(true)) continue;
            const QJsonObject v = p.value(QLatin1String("variants")).toArray().last().toObject();
            if (v.value(QLatin1String("price")).toDouble() > 0) return v;
        }
        return {};
    }

    QJsonObject sale(const QJsonObject& variant, int quantity, const QString& customerId = {})
    {
        const double total = variant.value(QLatin1String("price")).toDouble() * quantity;
        QJsonObject body{{"clientId", QStringLiteral("kept-%1").arg(++sales)},
                         {"locationId", "loc-main"},
                         {"items", QJsonArray{QJsonObject{{"variantId", variant.value(QLatin1String("id"))},
                                                          {"quantity", quantity},
                                                          {"unitPrice", variant.value(QLatin1String("price"))},
                                                          {"discount", 0}}}},
                         {"total", total},
                         {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", total}}}}};
        if (!customerId.isEmpty()) body.insert("customerId", customerId);
        return json("POST", "/sales", body).toObject();
    }
    int sales = 0;

private Q_SLOTS:
    void init()
    {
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
        api = std::make_unique<DevApi>(testsupport::bigShopFixture(DevApi::readFixture(DevApi::demoFixturePath()), size));
        api->writeHistory = false;
        // Late in the day: after every seeded row, and one time for every write.
        api->now = [] { return QDateTime(QDate::currentDate(), QTime(23, 0)).toUTC(); };
        token.clear();
        const auto owner = api->demoLogins().first();
        token = json("POST", "/auth/login", QJsonObject{{"email", owner.email}, {"password", owner.password}})
                    .toObject().value("token").toString();
        QVERIFY(!token.isEmpty());
    }

    // Stock figures read twice, with a write between: the second reading
    // counts the write.
    void stockFiguresFollowWrites()
    {
        const QJsonObject variant = lastVariant();
        const QString id = variant.value(QLatin1String("id")).toString();
        const double units = number("/inventory/summary?locationId=loc-main", "totalUnits");
        QCOMPARE(number("/inventory/summary?locationId=loc-main", "totalUnits"), units);
        json("PATCH", "/inventory", QJsonObject{{"items", QJsonArray{QJsonObject{{"variantId", id}, {"locationId", "loc-main"}, {"quantity", 7}}}}});
        QCOMPARE(number("/inventory/summary?locationId=loc-main", "totalUnits"), units + 7);
        QCOMPARE(storedStock(id, "loc-main"), api->stockOf(org, id, "loc-main"));

        // Sold out once its stock is set to nothing, at its location and over all.
        json("PATCH", "/inventory",
             QJsonObject{{"items", QJsonArray{QJsonObject{{"variantId", id}, {"locationId", "loc-main"}, {"quantity", 50}, {"mode", "set"}}}}});
        const double out = number("/inventory/sold-out-count?locationId=loc-main", "count");
        const double outEverywhere = number("/inventory/sold-out-count", "count");
        json("PATCH", "/inventory",
             QJsonObject{{"items", QJsonArray{QJsonObject{{"variantId", id}, {"locationId", "loc-main"}, {"quantity", 0}, {"mode", "set"}}}}});
        QCOMPARE(number("/inventory/sold-out-count?locationId=loc-main", "count"), out + 1);
        QCOMPARE(number("/inventory/sold-out-count", "count"), outEverywhere + 1);

        // A sale takes its stock at once, with the movement written.
        json("PATCH", "/inventory", QJsonObject{{"items", QJsonArray{QJsonObject{{"variantId", id}, {"locationId", "loc-main"}, {"quantity", 10}}}}});
        sale(variant, 3);
        QCOMPARE(storedStock(id, "loc-main"), 7.0);
        const QJsonObject moved =
            json("GET", "/inventory/movements?limit=1&variantId=" + id).toObject().value("data").toArray().first().toObject();
        QCOMPARE(moved.value("type").toString(), QStringLiteral("sale"));
        QCOMPARE(moved.value("variantId").toString(), id);
        QCOMPARE(moved.value("quantityAfter").toDouble(), 7.0);
    }

    // The variants' places among the products follow the rows however they
    // change: products put first, new ones, variants taken away.
    void variantsFoundWhereverTheyMove()
    {
        const QJsonObject variant = lastVariant();
        const QString id = variant.value(QLatin1String("id")).toString();
        QCOMPARE(api->stockOf(org, id, "loc-main"), storedStock(id, "loc-main"));

        // A product put before every other one, straight into the rows.
        QList<QJsonObject>& products = api->rowsOf(org, QStringLiteral("products"));
        products.prepend(QJsonObject{{"id", "prd-first"},
                                     {"name", "First"},
                                     {"variants", QJsonArray{QJsonObject{{"id", "var-first"},
                                                                         {"price", 1000},
                                                                         {"inventory", QJsonArray{QJsonObject{{"locationId", "loc-main"}, {"quantity", 4}}}}}}}});
        QCOMPARE(api->stockOf(org, "var-first", "loc-main"), 4.0);
        QCOMPARE(api->stockOf(org, id, "loc-main"), storedStock(id, "loc-main"));
        const DevApi::VariantPlace first = api->variantPlace(org, "var-first");
        QVERIFY(first.found());
        QCOMPARE(first.product, qsizetype(0));

        // A product made through the catalog: its variant takes stock.
        const QJsonObject made = json("POST", "/products", QJsonObject{{"name", "Fresh one"}, {"variant", QJsonObject{{"price", 5000}}}}).toObject();
        const QString madeId = made.value("variants").toArray().first().toObject().value("id").toString();
        json("PATCH", "/inventory", QJsonObject{{"items", QJsonArray{QJsonObject{{"variantId", madeId}, {"locationId", "loc-main"}, {"quantity", 5}}}}});
        QCOMPARE(storedStock(madeId, "loc-main"), 5.0);

        // A variant taken away is no longer found; one never there neither.
        const QString productId = made.value("id").toString();
        json("DELETE", QStringLiteral("/products/%1/variants/%2").arg(productId, madeId));
        QVERIFY(!api->variantPlace(org, madeId).found());
        QVERIFY(!api->variantPlace(org, "var-nowhere").found());
        QCOMPARE(api->stockOf(org, id, "loc-main"), storedStock(id, "loc-main"));
    }

    // Customers' totals, the sales list and the analytics after a sale, and
    // after a sale written straight into the history.
    void salesFiguresFollowNewSales()
    {
        const QString customer = api->rows(org, QStringLiteral("customers")).last().value("id").toString();
        const QString range = QStringLiteral("from=%1&to=%2")
                                  .arg(QString::fromLatin1(QUrl::toPercentEncoding(api->now().addDays(-30).toString(Qt::ISODateWithMs))),
                                       QString::fromLatin1(QUrl::toPercentEncoding(api->now().addSecs(3600).toString(Qt::ISODateWithMs))));
        const double visits = number("/customers/" + customer, "visitCount");
        const double revenue = number("/analytics/overview?" + range, "revenue");
        const double total = number("/sales?limit=5", "total");
        QCOMPARE(number("/analytics/overview?" + range, "revenue"), revenue);

        const QJsonObject variant = lastVariant();
        const QJsonObject made = sale(variant, 2, customer);
        QCOMPARE(number("/customers/" + customer, "visitCount"), visits + 1);
        QCOMPARE(number("/analytics/overview?" + range, "revenue"), revenue + 2 * variant.value("price").toDouble());
        const QJsonObject list = json("GET", "/sales?limit=5").toObject();
        QCOMPARE(list.value("total").toDouble(), total + 1);
        QCOMPARE(list.value("data").toArray().first().toObject().value("id").toString(), made.value("id").toString());

        // Rows added to the history without a request count all the same.
        QJsonObject old = api->rows(org, QStringLiteral("salesHistory")).last();
        old.insert("id", "sale-straight");
        old.insert("customerId", customer);
        old.insert("createdAt", api->now().addSecs(-60).toUTC().toString(Qt::ISODateWithMs));
        old.insert("total", 12345);
        old.remove("returns");
        api->rowsOf(org, QStringLiteral("salesHistory")) << old;
        QCOMPARE(number("/customers/" + customer, "visitCount"), visits + 2);
        QCOMPARE(number("/sales?limit=5", "total"), total + 2);
        QCOMPARE(number("/analytics/overview?" + range, "revenue"),
                 revenue + 2 * variant.value("price").toDouble() + 12345);
    }

    // A page of the sales list, read with the quick way and with a filter
    // that makes every sale read back first, is the same page, before and
    // after a return changes a sale's status.
    void salesPagesReadEitherWay()
    {
        const auto page = [this](const QString& query) { return json("GET", "/sales?" + query).toObject(); };
        const QJsonObject variant = lastVariant();
        const QJsonObject made = sale(variant, 2);
        json("POST", QStringLiteral("/sales/%1/return").arg(made.value("id").toString()),
             QJsonObject{{"clientId", "kept-return"},
                         {"reason", "not_satisfied"},
                         {"items", QJsonArray{QJsonObject{{"orderItemId", made.value("id").toString() + "-1"}, {"quantity", 1}}}}});
        for (const char* query : {"limit=20", "limit=20&page=3", "limit=7&locationId=loc-main", "limit=50&locationId=loc-chilanzar&page=2",
                                  "locationId=", "limit=500"}) {
            const QJsonObject quick = page(QString::fromLatin1(query));
            QVERIFY(!quick.value("data").toArray().isEmpty() || QByteArray(query) == "locationId=");
            // Rows never hold "kept": the filter changes nothing but the way.
            QCOMPARE(quick, page(QString::fromLatin1(query) + "&kept=1"));
        }
        const QJsonObject first = page("limit=1").value("data").toArray().first().toObject();
        QCOMPARE(first.value("id").toString(), made.value("id").toString());
        QCOMPARE(first.value("status").toString(), QStringLiteral("partial_return"));
    }

    // The stock summary counts what the stock list's filters list, at a
    // location and at every location, before and after a variant is sold
    // out; a stock row carries its product's unit.
    void stockSummaryCountsTheLists()
    {
        const auto total = [this](const QString& filter, const QString& at = QStringLiteral("loc-main")) {
            return json("GET", "/inventory?locationId=" + at + "&limit=1" + filter).toObject().value("total").toInt();
        };
        // (goods, low, out) of the summary, then of the lists.
        const auto counts = [&](const QString& at = QStringLiteral("loc-main")) {
            const QJsonObject summary = json("GET", "/inventory/summary?locationId=" + at).toObject();
            return std::make_pair(QList<int>{summary.value("variants").toInt(), summary.value("lowStock").toInt(),
                                             summary.value("outOfStock").toInt()},
                                  QList<int>{total(QString(), at), total("&lowStock=true", at), total("&outOfStock=true", at)});
        };
        const auto everywhere = counts(QString());
        QCOMPARE(everywhere.first, everywhere.second);
        QVERIFY(everywhere.first.at(2) < everywhere.first.at(0));
        const auto before = counts();
        QCOMPARE(before.first, before.second);
        const int out = before.first.at(2);
        QVERIFY(total(QString()) > 100);
        const QJsonObject variant = lastVariant();
        json("PATCH", "/inventory", QJsonObject{{"items", QJsonArray{QJsonObject{{"variantId", variant.value("id")},
                                                                                 {"locationId", "loc-main"}, {"quantity", 0}, {"mode", "set"}}}}});
        const auto after = counts();
        QCOMPARE(after.first, after.second);
        QCOMPARE(after.first.at(2), out + 1);
        const QJsonArray found = json("GET", "/inventory?locationId=loc-main&outOfStock=true&limit=1000").toObject().value("data").toArray();
        bool listed = false;
        for (const QJsonValue& row : found) {
            QVERIFY(row.toObject().value("available").toDouble() <= 0);
            listed = listed || row.toObject().value("variantId") == variant.value("id");
        }
        QVERIFY(listed);

        // Sold by the kilo.
        QList<QJsonObject>& products = api->rowsOf(org, QStringLiteral("products"));
        QString product;
        for (QJsonObject& p : products)
            for (const QJsonValue& v : p.value("variants").toArray())
                if (v.toObject().value("id") == variant.value("id")) {
                    p.insert("unitId", "unit-kg");
                    p.remove("unit");
                    product = p.value("name").toString();
                }
        const QJsonObject row = json("GET", "/inventory?locationId=loc-main&limit=5&search=" + QUrl::toPercentEncoding(variant.value("sku").toString()))
                                    .toObject().value("data").toArray().first().toObject();
        QCOMPARE(row.value("variant").toObject().value("product").toObject().value("unit").toObject().value("name").toString(),
                 QStringLiteral("kg"));
        QVERIFY(!product.isEmpty());
    }

    // The sales list finds a sale far down by its receipt number or its
    // customer, pages what it found, and finds nothing for what no sale has.
    void salesSearchFindsNumberAndCustomer()
    {
        const auto page = [this](const QString& query) { return json("GET", "/sales?" + query).toObject(); };
        const int sales = page("limit=1").value("total").toInt();
        QVERIFY(sales > 100);
        const QJsonObject far = page(QStringLiteral("limit=20&page=%1").arg(sales / 20)).value("data").toArray().first().toObject();
        const QString number = far.value("number").toVariant().toString();
        QVERIFY(!number.isEmpty());
        bool found = false;
        for (const QJsonValue& v : page("limit=50&search=" + number).value("data").toArray()) {
            QVERIFY(v.toObject().value("number").toVariant().toString().contains(number));
            found = found || v.toObject().value("id") == far.value("id");
        }
        QVERIFY(found);

        const QString name = json("GET", "/customers/cus-002").toObject().value("name").toString();
        QVERIFY(!name.isEmpty());
        QStringList made;
        for (int i = 0; i < 3; ++i) made << sale(lastVariant(), 1, QStringLiteral("cus-002")).value("id").toString();
        const QJsonObject byName = page("limit=2&search=" + QUrl::toPercentEncoding(name.toUpper().left(4)));
        QVERIFY(made.contains(byName.value("data").toArray().first().toObject().value("id").toString()));
        QVERIFY(byName.value("total").toInt() >= 3);
        QVERIFY(!page("limit=2&page=2&search=" + QUrl::toPercentEncoding(name)).value("data").toArray().isEmpty());

        const QJsonObject none = page("limit=50&search=no-such-sale");
        QCOMPARE(none.value("total").toInt(), 0);
        QVERIFY(none.value("data").toArray().isEmpty());
    }

    // The standalone server readies its shops before the first request: the
    // history written and given its times, the lists answering as ever.
    void warmUpReadiesTheShops()
    {
        api = std::make_unique<DevApi>(DevApi::readFixture(DevApi::demoFixturePath()));
        api->warmUp();
        const QList<QJsonObject> generators = api->rows(org, QStringLiteral("historyGenerator"));
        QVERIFY(!generators.isEmpty());
        for (const QJsonObject& g : generators) QVERIFY(g.contains("generatedAt"));
        const QList<QJsonObject> history = api->rows(org, QStringLiteral("salesHistory"));
        QVERIFY(history.size() > 1000);
        for (const QJsonObject& s : history) QVERIFY(!s.contains("daysAgo") && s.contains("createdAt"));
        const auto owner = api->demoLogins().first();
        token = json("POST", "/auth/login", QJsonObject{{"email", owner.email}, {"password", owner.password}})
                    .toObject().value("token").toString();
        QCOMPARE(number("/sales?limit=1", "total"), double(history.size() + api->rows(org, QStringLiteral("sales")).size()));
        QCOMPARE(api->rows(org, QStringLiteral("salesHistory")).size(), history.size());
    }
};

KESTROVA_TEST_GUILESS(DevKeptFiguresTest)
#include "test_dev_kept_figures.moc"
