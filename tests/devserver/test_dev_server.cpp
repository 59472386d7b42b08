/*
 * Exercises the development server's API, mostly by handing it requests built in memory and
 * reading the status and JSON it answers. Each test function and data row gets a new DevApi made
 * from the fixture that was read once at the start, so tokens, sales and stock changes don't reach
 * the next one. A test usually signs in through login or ownerToken and passes the token to call,
 * which can check the status, or to get, which returns whatever JSON came back. Some tests also
 * add rows directly to the API's data. The last one runs the application's own client against a
 * DevServer on a socket.
 */
#include "test_registry.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/session.h"
#include "analytics/analytics_tabs.h"
#include "reports/reports_rules.h"
#include "stock/stock_rules.h"
#include "dev_server.h"
#include "kestrova_build_config.h"
#include "fake_platform.h"
#include "run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

using testsupport::DevApi;
using testsupport::FakeReply;
using testsupport::RecordedRequest;

namespace {

const QString kOwnerEmail = QStringLiteral("owner@demo.kestrova.test");

// Splits the target the way a server would: "/sales?locationId=loc-main" becomes the path
// "/api/v1/sales" and a query with one item. Only an object is sent as a body, so the default null
// value sends nothing while an empty QJsonObject() sends "{}". The authorization and
// idempotency-key headers are left out when their arguments are empty.
RecordedRequest request(const QByteArray& method, const QString& target, const QJsonValue& body = {},
                        const QString& token = {}, const QByteArray& key = {})
{
    RecordedRequest r;
    r.method = method;
    const QUrl url(QStringLiteral("http://127.0.0.1/api/v1") + target);
    r.path = url.path();
    r.query = QUrlQuery(url.query());
    if (body.isObject()) r.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    if (!token.isEmpty()) r.headers.insert("authorization", "Bearer " + token.toUtf8());
    if (!key.isEmpty()) r.headers.insert("idempotency-key", key);
    return r;
}

// The body is parsed inside brackets because QJsonDocument takes only an object or array at the
// top level, and some answers, such as the current shift when there is none, are a bare null. An
// empty or broken body gives an undefined value, for which isNull() is false, so it can't pass for
// a real null.
QJsonValue bodyOf(const FakeReply& reply)
{
    const QJsonDocument doc = QJsonDocument::fromJson("[" + reply.body + "]");
    return doc.array().at(0);
}

}  // namespace

// The in-memory API answers what the application asks, keeps what is written
// for its lifetime, and refuses what a real server refuses.
class DevServerTest : public QObject {
    Q_OBJECT
    QJsonObject fixture;
    // Replaced by init() before each test function and data row. A token is therefore good only
    // within the run that fetched it.
    std::unique_ptr<DevApi> api;

    // Sends a request and returns the answer as an object, which is empty if the answer was
    // something else. With expected left at -1 the status is not checked. A wrong status is
    // recorded as a failure but doesn't end the calling test, which goes on with the body it got.
    // The failure is reported at this helper's own line, so the message names the method and
    // target to tell the calls apart.
    QJsonObject call(const QByteArray& method, const QString& target, const QJsonValue& body = {}, const QString& token = {},
                     int expected = -1)
    {
        const FakeReply reply = api->handle(request(method, target, body, token));
        if (expected >= 0 && reply.status != expected)
            QTest::qFail(qPrintable(QStringLiteral("%1 %2 answered %3: %4")
                                        .arg(QString::fromLatin1(method), target)
                                        .arg(reply.status)
                                        .arg(QString::fromUtf8(reply.body))),
                         __FILE__, __LINE__);
        return bodyOf(reply).toObject();
    }
    // Unlike call, this keeps arrays and null as they are and checks no status, so a refused read
    // shows up only through what the test then expects of the body.
    QJsonValue get(const QString& target, const QString& token) { return bodyOf(api->handle(request("GET", target, {}, token))); }
    QString login(const QString& email, const QString& password)
    {
        return call("POST", "/auth/login", QJsonObject{{"email", email}, {"password", password}}, {}, 200).value("token").toString();
    }
    QString ownerToken() { return login(kOwnerEmail, passwordOf(kOwnerEmail)); }
    // Looks the password up in the fixture's login list, so the tests don't repeat it. It knows
    // nothing of a password changed during a test, and an unknown address gives an empty string.
    QString passwordOf(const QString& email) const
    {
        for (const auto& l : api->demoLogins())
            if (l.email == email) return l.password;
        return {};
    }

private Q_SLOTS:
    // Runs once before all tests. If the fixture can't be read, Qt Test runs none of the others,
    // and the message carries the reason given by readFixture.
    void initTestCase()
    {
        QString problem;
        fixture = DevApi::readFixture(DevApi::demoFixturePath(), &problem);
        QVERIFY2(!fixture.isEmpty(), qPrintable(problem));
    }
    void init() { api = std::make_unique<DevApi>(fixture); }

    // The demo shop is what the issue promises: an owner and a cashier, two
    // locations, a few dozen products with variants and stock, payment
    // methods and customers.
    void fixtureHoldsTheDemoShop()
    {
        // The order counts as well as the roles: the HTTP test at the end takes the first demo
        // login's password as the owner's.
        QStringList roles;
        for (const auto& l : api->demoLogins())
            if (l.orgName == QLatin1String("Lilac Petal Flowers")) roles << l.role;
        QCOMPARE(roles, (QStringList{"owner", "cashier"}));
        QCOMPARE(api->rows("org-demo", "locations").size(), 2);
        QVERIFY(api->rows("org-demo", "products").size() >= 30);
        int variants = 0;
        for (const QJsonObject& p : api->rows("org-demo", "products")) variants += p.value("variants").toArray().size();
        // More variants than products means that at least one product has several.
        QVERIFY(variants > api->rows("org-demo", "products").size());
        QVERIFY(api->rows("org-demo", "paymentMethods").size() >= 2);
        QVERIFY(api->rows("org-demo", "customers").size() >= 5);
        // writesAreKept starts from this figure: it sells 3 of these 40 and expects 37.
        QCOMPARE(api->stockOf("org-demo", "var-001-2", "loc-main"), 40.0);
        // The fixture's clear passwords never become part of a user record.
        QVERIFY(!api->userByEmail(kOwnerEmail)->contains("password"));
    }

    void signInByEmail_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<int>("status");
        QTest::newRow("owner") << kOwnerEmail << true << 200;
        // The address is matched without regard to case or surrounding blanks.
        QTest::newRow("address in other case and blanks") << "  OWNER@Demo.Kestrova.Test " << true << 200;
        QTest::newRow("wrong password") << kOwnerEmail << false << 401;
        // An unknown address gets the same status and message as a wrong password, so the answer
        // doesn't tell which of the two was wrong.
        QTest::newRow("unknown address") << "nobody@demo.kestrova.test" << true << 401;
    }
    void signInByEmail()
    {
        QFETCH(QString, email);
        QFETCH(bool, rightPassword);
        QFETCH(int, status);
        const QString password = rightPassword ? passwordOf(kOwnerEmail) : QStringLiteral("wrong-one");
        const QJsonObject answer = call("POST", "/auth/login", QJsonObject{{"email", email}, {"password", password}}, {}, status);
        if (status != 200) {
            QCOMPARE(answer.value("message").toString(), QStringLiteral("Invalid email or password"));
            return;
        }
        QVERIFY(!answer.value("token").toString().isEmpty());
        QCOMPARE(answer.value("user").toObject().value("role").toString(), QStringLiteral("owner"));
        QCOMPARE(answer.value("org").toObject().value("id").toString(), QStringLiteral("org-demo"));
        QCOMPARE(answer.value("org").toObject().value("storeType").toString(), QStringLiteral("flowers"));
        QCOMPARE(answer.value("location").toObject().value("id").toString(), QStringLiteral("loc-main"));
    }

    // Phone sign-in: the code goes out through the hook; a known phone gets
    // its shop, a new one an account without a shop and a placeholder address.
    void signInByPhoneCode()
    {
        QStringList sent;
        api->onCodeSent = [&sent](const QString& phone, const QString& code) { sent << phone + '=' + code; };
        call("POST", "/auth/phone/request-otp", QJsonObject{{"phone", "+998901234567"}, {"lang", "ru"}}, {}, 200);
        QCOMPARE(sent.size(), 1);
        // The code was requested for the number without blanks and is looked up here by a spelling
        // with blanks, brackets and dashes, so both have to lead to the same entry.
        const QString code = api->lastCode("+998 (90) 123-45-67");
        QCOMPARE(sent.first(), "+998901234567=" + code);
        // A wrong try doesn't use up the code: the right one is still accepted in the next call,
        // even with blanks around it.
        call("POST", "/auth/phone/verify", QJsonObject{{"phone", "+998901234567"}, {"code", "000000x"}}, {}, 400);
        const QJsonObject answer =
            call("POST", "/auth/phone/verify", QJsonObject{{"phone", "+998901234567"}, {"code", " " + code + " "}}, {}, 200);
        QCOMPARE(answer.value("user").toObject().value("email").toString(), kOwnerEmail);
        QCOMPARE(answer.value("org").toObject().value("id").toString(), QStringLiteral("org-demo"));
        // A code works once.
        call("POST", "/auth/phone/verify", QJsonObject{{"phone", "+998901234567"}, {"code", code}}, {}, 400);

        call("POST", "/auth/phone/request-otp", QJsonObject{{"phone", "+998 93 000 00 01"}}, {}, 200);
        // The same number appears in three spellings, with blanks in the request, without them
        // here, and without the plus sign in lastCode. All three have to mean one phone, or the
        // code would not be found.
        const QJsonObject fresh =
            call("POST", "/auth/phone/verify", QJsonObject{{"phone", "+998930000001"}, {"code", api->lastCode("998930000001")}}, {}, 200);
        QVERIFY(fresh.value("org").isNull());
        QVERIFY(fresh.value("user").toObject().value("email").toString().endsWith("@" KESTROVA_PHONE_SIGNIN_DOMAIN));
        // A country code with no number after it is refused before any code is sent out.
        call("POST", "/auth/phone/request-otp", QJsonObject{{"phone", "+998"}}, {}, 400);
    }

    // Registers a shop and uses the returned token at once, without signing in again. The later
    // part repeats the same body to show that an address can be registered only once.
    void registration()
    {
        const QJsonObject body{{"orgName", "Rosa Nova"}, {"name", "Ali Valiyev"}, {"email", "ali@example.com"},
                               {"password", "secret1"}, {"storeType", "flowers"}, {"language", "uz"}};
        const QJsonObject answer = call("POST", "/auth/register", body, {}, 201);
        const QString token = answer.value("token").toString();
        QCOMPARE(answer.value("org").toObject().value("name").toString(), QStringLiteral("Rosa Nova"));
        QCOMPARE(answer.value("org").toObject().value("storeType").toString(), QStringLiteral("flowers"));
        QCOMPARE(answer.value("user").toObject().value("role").toString(), QStringLiteral("owner"));
        QVERIFY(answer.value("location").toObject().contains("id"));
        // The new shop has its own (empty) catalog, a location and cash.
        QCOMPARE(get("/products?page=1&limit=200", token).toObject().value("data").toArray().size(), 0);
        QCOMPARE(get("/locations", token).toObject().value("data").toArray().size(), 1);
        QCOMPARE(get("/payment-methods", token).toObject().value("data").toArray().size(), 1);
        // The account signs in again by its address and password.
        QVERIFY(!login("ali@example.com", "secret1").isEmpty());
        const QJsonObject again = call("POST", "/auth/register", body, {}, 409);
        QVERIFY(again.value("message").toString().contains("already"));
        // The address is changed along with the password, since the old one would be refused with
        // 409 for being taken and the password rule would go untested. Five characters are too
        // few, while the seven of "secret1" were accepted above.
        QJsonObject shortPassword = body;
        shortPassword.insert("email", "other@example.com");
        shortPassword.insert("password", "12345");
        call("POST", "/auth/register", shortPassword, {}, 400);
    }

    // Everything but signing in needs a valid bearer token.
    void readsNeedAToken_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("products") << "/products";
        QTest::newRow("me") << "/auth/me";
        QTest::newRow("invitations") << "/invitations/mine";
        // Even a path that doesn't exist answers 401 and not 404, so the token is checked before
        // the path is looked up.
        QTest::newRow("unknown") << "/whatever";
    }
    void readsNeedAToken()
    {
        QFETCH(QString, target);
        QCOMPARE(api->handle(request("GET", target)).status, 401);
        QCOMPARE(api->handle(request("GET", target, {}, "not-a-token")).status, 401);
    }

    // The lists the store syncs come in pages of {"data": [...]}.
    void catalogListsArePaged()
    {
        const QString token = ownerToken();
        const int total = int(api->rows("org-demo", "products").size());
        const QJsonObject first = get("/products?page=1&limit=20", token).toObject();
        // Page 1 is full and page 2 is expected to hold all the rest, which works only while the
        // fixture has between 20 and 40 products: 36 would give 20 and 16, but with 41 the second
        // page would stop at 20. Keep this in mind when adding products.
        QCOMPARE(first.value("data").toArray().size(), 20);
        QCOMPARE(first.value("total").toInt(), total);
        QCOMPARE(get("/products?page=2&limit=20", token).toObject().value("data").toArray().size(), total - 20);
        QCOMPARE(get("/products?page=1&limit=1000", token).toObject().value("data").toArray().size(), total);
        QCOMPARE(get("/customers?q=madina", token).toObject().value("data").toArray().size(), 1);
        QCOMPARE(get("/organizations/me", token).toObject().value("settings").toObject().value("shiftsEnabled").toBool(), true);
        // Another shop's catalog is not visible.
        const QString corner = login("bekzod@demo.kestrova.test", passwordOf("bekzod@demo.kestrova.test"));
        QCOMPARE(get("/products", corner).toObject().value("total").toInt(), 1);
    }

    // What is written stays; a write repeated with its idempotency key, or a
    // sale sent again with its client id, is applied once.
    void writesAreKept()
    {
        const QString token = ownerToken();
        // The _queued field is accepted in the body but is not part of the record that comes back.
        const QJsonObject created = call("POST", "/suppliers", QJsonObject{{"name", "Dutch Flora"}, {"_queued", true}}, token, 201);
        const QString id = created.value("id").toString();
        QVERIFY(!id.isEmpty());
        QVERIFY(!created.contains("_queued"));
        call("PATCH", "/suppliers/" + id, QJsonObject{{"phone", "+31 20 000"}}, token, 200);
        QCOMPARE(get("/suppliers/" + id, token).toObject().value("phone").toString(), QStringLiteral("+31 20 000"));
        call("DELETE", "/suppliers/" + id, {}, token, 200);
        QCOMPARE(api->handle(request("GET", "/suppliers/" + id, {}, token)).status, 404);

        // The lists count seeded sales as well, so the totals are taken before the sale and only
        // the differences are checked. The stored sales rows, in contrast, hold just the one made
        // here.
        const int mainBefore = get("/sales?locationId=loc-main", token).toObject().value("total").toInt();
        const int kioskBefore = get("/sales?locationId=loc-chilanzar", token).toObject().value("total").toInt();
        const QJsonObject sale{{"clientId", "c0ffee00-0000-4000-8000-000000000001"},
                               {"locationId", "loc-main"},
                               {"total", 75000},
                               {"items", QJsonArray{QJsonObject{{"variantId", "var-001-2"}, {"quantity", 3}}}}};
        // The sale is sent three times. The same key repeats the first answer byte for byte; a new
        // key with the same clientId is answered 200 instead of 201, as the sale already exists.
        // The stock shows that it was applied once: 40 - 3 = 37, where three sales would have left
        // 31.
        const FakeReply first = api->handle(request("POST", "/sales", sale, token, "key-1"));
        QCOMPARE(first.status, 201);
        QCOMPARE(api->handle(request("POST", "/sales", sale, token, "key-1")).body, first.body);
        QCOMPARE(api->handle(request("POST", "/sales", sale, token, "key-2")).status, 200);  // same client id
        QCOMPARE(api->rows("org-demo", "sales").size(), 1);
        QCOMPARE(api->stockOf("org-demo", "var-001-2", "loc-main"), 37.0);
        QCOMPARE(api->stockOf("org-demo", "var-001-2", "loc-chilanzar"), 25.0);
        // After the seeded history: one more sale at the main shop, none at the kiosk.
        QCOMPARE(get("/sales?locationId=loc-main", token).toObject().value("total").toInt(), mainBefore + 1);
        QCOMPARE(get("/sales?locationId=loc-chilanzar", token).toObject().value("total").toInt(), kioskBefore);
    }

    // One stock row at the main shop, and how the stock list's filters and
    // the summary class it: sold out when nothing is free, low when what is
    // free is at most its threshold (5 without one), never both. The rows
    // the server lists are the ones the desktop stock view's own rule picks.
    void stockRowsStandLowOrOut_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("reserved");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<bool>("low");
        QTest::addColumn<bool>("out");
        QTest::newRow("nothing left") << 0.0 << 0.0 << 0 << false << true;
        // A threshold of 0 counts as having none, so the limit is 5: three free pieces are low and
        // the six in the next row are not.
        QTest::newRow("three, no threshold") << 3.0 << 0.0 << 0 << true << false;
        QTest::newRow("six, no threshold") << 6.0 << 0.0 << 0 << false << false;
        // The limit itself is still low: 12 free against a threshold of 12 is, 13 is not.
        QTest::newRow("twelve at threshold 12") << 12.0 << 0.0 << 12 << true << false;
        QTest::newRow("thirteen over threshold 12") << 13.0 << 0.0 << 12 << false << false;
        // What counts is the free amount: 4 in stock less 4 reserved leaves 0, so the row is sold
        // out although its quantity isn't zero.
        QTest::newRow("all of it reserved") << 4.0 << 4.0 << 0 << false << true;
    }
    void stockRowsStandLowOrOut()
    {
        QFETCH(double, quantity);
        QFETCH(double, reserved);
        QFETCH(int, threshold);
        QFETCH(bool, low);
        QFETCH(bool, out);
        const QString token = ownerToken();
        const QString summary = QStringLiteral("/inventory/summary?locationId=loc-main");
        // The fixture has stock rows of its own, so the summary is read before the new product
        // goes in, and later only the change is compared.
        const QJsonObject before = get(summary, token).toObject();

        QJsonObject entry{{"locationId", "loc-main"}, {"quantity", quantity}, {"lowStockThreshold", threshold}};
        const QJsonObject product{{"id", "prd-rows"},
                                  {"name", "Stock row case"},
                                  {"isActive", true},
                                  {"variants", QJsonArray{QJsonObject{{"id", "var-rows"}, {"sku", "ROWCASE"}, {"price", 1000},
                                                                      {"isActive", true}, {"inventory", QJsonArray{entry}}}}}};
        // The product is put straight into the API's rows, so the stock figures are exactly those
        // of the data row. A reservation is a row of its own and not a field of the stock entry,
        // and it is added only when something is reserved.
        api->rowsOf("org-demo", "products").append(product);
        if (reserved > 0)
            api->rowsOf("org-demo", "reservations")
                .append(QJsonObject{{"id", "res-rows"}, {"locationId", "loc-main"}, {"variantId", "var-rows"}, {"quantity", reserved}});

        // The search is in lower case and the SKU in upper case, so it has to ignore case. The
        // product's name wouldn't match, as it has a blank between "row" and "case". This keeps
        // the list to the one new row.
        const QString list = QStringLiteral("/inventory?locationId=loc-main&search=rowcase");
        const QJsonArray all = get(list, token).toObject().value("data").toArray();
        QCOMPARE(all.size(), 1);
        // The desktop rule is applied to the row as the server sent it, and the two filters below
        // must agree with it. If either side changes its rule alone, one of these checks fails.
        QCOMPARE(stock::isLow(all.first().toObject()), low);
        QCOMPARE(stock::isOut(all.first().toObject()), out);
        QCOMPARE(get(list + "&lowStock=true", token).toObject().value("data").toArray().size(), low ? 1 : 0);
        QCOMPARE(get(list + "&outOfStock=true", token).toObject().value("data").toArray().size(), out ? 1 : 0);

        // The summary counts what the filters list.
        const QJsonObject after = get(summary, token).toObject();
        QCOMPARE(after.value("lowStock").toInt(), before.value("lowStock").toInt() + (low ? 1 : 0));
        QCOMPARE(after.value("outOfStock").toInt(), before.value("outOfStock").toInt() + (out ? 1 : 0));
        // Without the search these lists cover the whole location, so their totals must equal the
        // summary's figures, the fixture's own rows included.
        QCOMPARE(after.value("lowStock").toInt(), get("/inventory?locationId=loc-main&lowStock=true", token).toObject().value("total").toInt());
        QCOMPARE(after.value("outOfStock").toInt(),
                 get("/inventory?locationId=loc-main&outOfStock=true", token).toObject().value("total").toInt());
    }

    // The dashboard's low-stock figure is the planning tab's "below reorder
    // point" for the plan the tab opens with; a sold-out item is one of those
    // and counts once, however many places it is sold out at.
    void dashboardCountsLowStockAsPlanning()
    {
        const QString token = ownerToken();
        QVariantMap dashboardQuery;
        for (const reports::PcRequest& r : reports::pcRequests({QStringLiteral("inventory")}))
            if (r.key == QLatin1String("planning")) dashboardQuery = r.query;
        const analytics::PlanningTab tab;
        // Both screens have to ask for the same plan. With different parameters their figures
        // could differ even if each counted correctly.
        QCOMPARE(dashboardQuery, tab.planQuery());
        // Reads the plan with the dashboard's parameters, percent-encoded so that their values
        // survive being parsed as a URL again. It is called once before and once after the
        // sold-out product is added.
        const auto plan = [&] {
            QUrlQuery query;
            for (auto it = dashboardQuery.cbegin(); it != dashboardQuery.cend(); ++it) query.addQueryItem(it.key(), it.value().toString());
            return get("/analytics/inventory-planning?" + query.toString(QUrl::FullyEncoded), token).toObject();
        };
        const QJsonObject before = plan();
        const QJsonObject summary = before.value("summary").toObject();
        // The fixture must already have something sold out, so that the comparison of the two
        // figures covers such an item.
        QVERIFY(summary.value("outOfStock").toInt() > 0);
        QCOMPARE(reports::lowStockCount(before), summary.value("belowReorder").toInt());

        // An item sold out at both shops is one more item below and one more out.
        const QJsonArray nowhere{QJsonObject{{"locationId", "loc-main"}, {"quantity", 0}},
                                 QJsonObject{{"locationId", "loc-chilanzar"}, {"quantity", 0}}};
        // One variant with a zero quantity at two locations. Counting by stock row would raise the
        // figures by 2, counting by item raises them by 1, as expected below.
        api->rowsOf("org-demo", "products")
            .append(QJsonObject{{"id", "prd-gone"}, {"name", "Sold out everywhere"}, {"isActive", true},
                                {"variants", QJsonArray{QJsonObject{{"id", "var-gone"}, {"price", 1000}, {"isActive", true},
                                                                    {"inventory", nowhere}}}}});
        const QJsonObject after = plan().value("summary").toObject();
        QCOMPARE(after.value("belowReorder").toInt(), summary.value("belowReorder").toInt() + 1);
        QCOMPARE(after.value("outOfStock").toInt(), summary.value("outOfStock").toInt() + 1);
        QVERIFY(after.value("outOfStock").toInt() <= after.value("belowReorder").toInt());
    }

    // Follows one shift from opening to closing. A location has at most one open shift: a second
    // opening is refused with 409 and leaves the first in place, while the other location still
    // has none. With no open shift the answer is a JSON null, not an error or an empty object.
    void shifts()
    {
        const QString token = ownerToken();
        QVERIFY(get("/shifts/current?locationId=loc-main", token).isNull());
        const QJsonObject shift = call("POST", "/shifts/open", QJsonObject{{"locationId", "loc-main"}, {"openingCash", 100000}}, token, 201);
        call("POST", "/shifts/open", QJsonObject{{"locationId", "loc-main"}, {"openingCash", 1}}, token, 409);
        QCOMPARE(get("/shifts/current?locationId=loc-main", token).toObject().value("id"), shift.value("id"));
        QVERIFY(get("/shifts/current?locationId=loc-chilanzar", token).isNull());
        call("POST", "/shifts/" + shift.value("id").toString() + "/close", QJsonObject{{"countedCash", 99000}}, token, 200);
        QVERIFY(get("/shifts/current?locationId=loc-main", token).isNull());
    }

    void profile()
    {
        const QString token = ownerToken();
        // An address or phone that belongs to another account is refused with 409, and the phone
        // is recognized even when written with blanks.
        QCOMPARE(call("PATCH", "/users/me", QJsonObject{{"email", "cashier@demo.kestrova.test"}}, token, 409).value("message").toString(),
                 QStringLiteral("Email already in use"));
        QVERIFY(call("PATCH", "/users/me", QJsonObject{{"phone", "+998 90 765 43 21"}}, token, 409)
                    .value("message").toString().contains("registered"));
        // A null phone clears the number, whereas a field left out of the body, such as the email
        // here, is not meant as a change.
        const QJsonObject user = call("PATCH", "/users/me", QJsonObject{{"name", "Dilnoza K."}, {"phone", QJsonValue::Null}}, token, 200);
        QCOMPARE(user.value("name").toString(), QStringLiteral("Dilnoza K."));
        QVERIFY(user.value("phone").isNull());
        // Seven characters are too few here, although registration accepts a password of seven.
        // The two limits are separate.
        call("PATCH", "/users/me/password", QJsonObject{{"newPassword", "1234567"}}, token, 400);
        call("PATCH", "/users/me/password", QJsonObject{{"newPassword", "new password"}}, token, 200);
        QVERIFY(!login(kOwnerEmail, "new password").isEmpty());
        // passwordOf still returns the fixture's password, which must stop working once the new
        // one is set.
        call("POST", "/auth/login", QJsonObject{{"email", kOwnerEmail}, {"password", passwordOf(kOwnerEmail)}}, {}, 401);
    }

    // An invitation from one shop reaches the invited person, who accepts it
    // and can then switch to that shop.
    void invitations()
    {
        const QString owner = ownerToken();
        const QString cashier = login("cashier@demo.kestrova.test", passwordOf("cashier@demo.kestrova.test"));
        // The two refusals have different grounds: a cashier may not invite at all (403), while an
        // owner may, but not for the role of owner (400).
        call("POST", "/invitations", QJsonObject{{"email", "x@example.com"}, {"role", "cashier"}}, cashier, 403);
        call("POST", "/invitations", QJsonObject{{"email", "x@example.com"}, {"role", "owner"}}, owner, 400);
        const QJsonObject created = call("POST", "/invitations", QJsonObject{{"phone", "+998 91 222 33 44"}, {"role", "manager"}}, owner, 201);
        QVERIFY(created.value("inviteUrl").toString().startsWith(KESTROVA_WEB_BASE));
        QCOMPARE(created.value("inviterName").toString(), QStringLiteral("Dilnoza Karimova"));
        const QJsonArray pending = get("/invitations", owner).toArray();
        QCOMPARE(pending.size(), 2);  // the fixture's and this one
        // Withdrawing the new invitation leaves the fixture's own, so the list goes from 2 back to
        // 1.
        call("DELETE", "/invitations/" + created.value("id").toString(), {}, owner, 200);
        QCOMPARE(get("/invitations", owner).toArray().size(), 1);

        // The fixture invites the owner to a second shop.
        const QJsonArray mine = get("/invitations/mine", owner).toArray();
        QCOMPARE(mine.size(), 1);
        const QJsonObject inv = mine.at(0).toObject();
        QCOMPARE(inv.value("orgName").toString(), QStringLiteral("Green Corner Market"));
        QCOMPARE(inv.value("inviterName").toString(), QStringLiteral("Bekzod Umarov"));
        // This is the invitation's own token, used in the path. The bearer token of whoever
        // answers the invitation is sent separately, which is how the server can turn the cashier
        // away.
        const QString token = inv.value("token").toString();
        call("POST", "/invitations/" + token + "/accept", QJsonObject(), cashier, 403);  // not for the cashier
        // Switching to the shop is tried before and after accepting. The same call answers 403
        // first and 200 later, so it is the acceptance that makes the owner a member.
        call("POST", "/auth/me/active-org", QJsonObject{{"orgId", "org-corner"}}, owner, 403);  // not a member yet
        QCOMPARE(call("POST", "/invitations/" + token + "/accept", QJsonObject(), owner, 200).value("orgId").toString(),
                 QStringLiteral("org-corner"));
        // An invitation can be answered once; after it has been accepted, rejecting it gives 410.
        call("POST", "/invitations/" + token + "/reject", QJsonObject(), owner, 410);
        QCOMPARE(get("/invitations/mine", owner).toArray().size(), 0);
        const QJsonObject switched = call("POST", "/auth/me/active-org", QJsonObject{{"orgId", "org-corner"}}, owner, 200);
        QCOMPARE(switched.value("org").toObject().value("name").toString(), QStringLiteral("Green Corner Market"));
        // The role belongs to the membership and not to the person: the owner of the first shop is
        // a manager in this one, as the invitation said.
        QCOMPARE(switched.value("user").toObject().value("role").toString(), QStringLiteral("manager"));
        QCOMPARE(get("/auth/me/memberships", switched.value("token").toString()).toArray().size(), 2);
        QCOMPARE(api->handle(request("GET", "/products", {}, owner)).status, 401);  // the old token ended with the switch
    }

    // Whole road over HTTP: the application's API client signs in to the
    // server on a socket and reads the catalog the store syncs.
    void signInAndReadTheCatalogOverHttp()
    {
        testsupport::FakePlatform platform;
        // The server builds its own API from the fixture, apart from the api member. That one only
        // supplies the expected counts below, which holds because neither side's products or
        // listings are changed in this test.
        testsupport::DevServer server(fixture);
        QVERIFY(server.start());
        core::Api& client = core::Api::instance();
        // The address is read after start(), once the server is listening.
        client.setBaseUrl(server.baseUrl());
        auto answer = testsupport::outcomeOf(client.post("/auth/login",
                                                       QJsonObject{{"email", kOwnerEmail}, {"password", server.api().demoLogins().first().password}},
                                                       {.queue = false}));
        QVERIFY(answer.ok());
        // The login answer is handed to the session before the catalog is read, as the product
        // list needs a token.
        testsupport::outcomeOf(core::Session::instance().signIn(answer.value->toObject()));
        QVERIFY(core::Session::instance().signedIn());
        QCOMPARE(core::Session::instance().locationId(), QStringLiteral("loc-main"));
        auto products = testsupport::outcomeOf(client.all("/products", false));
        QVERIFY(products.ok());
        QCOMPARE(products.value->size(), api->rows("org-demo", "products").size());
        auto listings = testsupport::outcomeOf(client.all("/bouquet-listings", false));
        QVERIFY(listings.ok());
        QCOMPARE(listings.value->size(), api->rows("org-demo", "bouquetListings").size());
        auto wrong = testsupport::outcomeOf(client.post("/auth/login", QJsonObject{{"email", kOwnerEmail}, {"password", "x"}}, {.queue = false}));
        // The error is checked for null first, since the next line reads the status through it. It
        // is null if the request succeeded or did not end with an ApiException.
        QVERIFY2(wrong.errorAs<core::ApiException>(), "the step did not fail as expected (or did not end in time)");
        QCOMPARE(wrong.errorAs<core::ApiException>()->status(), 401);
        // The session is shared by the whole process, so without signing out it would stay signed
        // in after this test.
        testsupport::outcomeOf(core::Session::instance().signOut());
    }
};

KESTROVA_TEST(DevServerTest)
#include "test_dev_server.moc"
