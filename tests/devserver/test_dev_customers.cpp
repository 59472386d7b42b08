// The development server's customers: what the customer screens read and
// write, answered from the demo shop.

#include "test_registry.h"
#include "dev_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

using testsupport::DevApi;
using testsupport::FakeReply;
using testsupport::RecordedRequest;

// Calls the handler directly, with no socket between. Before each test a new DevApi is built from
// the fixture, its clock is fixed and the owner signs in, so rows added by one test are not seen
// by the next.
class DevCustomersTest : public QObject {
    Q_OBJECT
    QJsonObject fixture;
    std::unique_ptr<DevApi> api;
    // While this is empty, send() leaves out the authorization header, which is how the login
    // request itself goes out.
    QString token;

    FakeReply send(const QByteArray& method, const QString& target, const QJsonValue& body = {})
    {
        RecordedRequest r;
        r.method = method;
        const QUrl url(QStringLiteral("http://127.0.0.1/api/v1") + target);
        r.path = url.path();
        r.query = QUrlQuery(url.query());
        // The default body is a JSON null, not an object, so the request then carries no body at
        // all. An empty object is still sent, as {}.
        if (body.isObject()) r.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
        if (!token.isEmpty()) r.headers.insert("authorization", "Bearer " + token.toUtf8());
        return api->handle(r);
    }
    // Sends a request, checks its status and returns the parsed reply. The expected status
    // defaults to 200, so calls that create something pass 201 and refused calls name their error
    // code.
    QJsonValue json(const QByteArray& method, const QString& target, const QJsonValue& body = {}, int status = 200)
    {
        const FakeReply reply = send(method, target, body);
        // qFail records the failure with the server's own message, but does not leave the function
        // or the calling test.
        if (reply.status != status)
            QTest::qFail(qPrintable(QStringLiteral("%1 %2: %3 %4").arg(QString::fromLatin1(method), target).arg(reply.status)
                                        .arg(QString::fromUtf8(reply.body))), __FILE__, __LINE__);
        // QJsonDocument parses only an object or an array at the top level. Wrapping the body in
        // brackets lets one path handle any reply: [1,2] becomes [[1,2]], whose first element is
        // the original array. An empty body becomes [] and gives an undefined value.
        return QJsonDocument::fromJson("[" + reply.body + "]").array().at(0);
    }
    void signIn()
    {
        QString password;
        // The password is looked up among the demo logins instead of being repeated here, so only
        // the email has to stay in step with the fixture.
        for (const auto& l : api->demoLogins())
            if (l.email == QLatin1String("owner@demo.kestrova.test")) password = l.password;
        token = json("POST", "/auth/login", QJsonObject{{"email", "owner@demo.kestrova.test"}, {"password", password}})
                    .toObject().value("token").toString();
        QVERIFY(!token.isEmpty());
    }

private Q_SLOTS:
    void initTestCase() { fixture = DevApi::readFixture(DevApi::demoFixturePath()); }
    void init()
    {
        api = std::make_unique<DevApi>(fixture);
        // The day counts in these tests are worked out from this fixed date, 28 December 2026.
        // Moving it means recomputing them.
        api->now = [] { return QDateTime(QDate(2026, 12, 28), QTime(10, 0)); };
        // Drops the token issued by the previous DevApi before signing in to the new one.
        token.clear();
        signIn();
    }

    // Birthdays come in the order they come round, across the new year.
    void birthdaysAroundTheYearsEnd()
    {
        // The rows are appended straight to the server's own list, bypassing its checks. The "b-"
        // prefix tells them apart from seeded customers, who may have birthdays in the same
        // period.
        for (const char* day : {"1990-01-20", "1985-12-27", "1990-01-02", "2000-12-30"})
            api->rowsOf("org-demo", "customers") << QJsonObject{{"id", QString("b-") + day}, {"name", day}, {"birthday", day}};
        QStringList order;
        QList<int> days;
        for (const QJsonValue& row : json("GET", "/customers/birthdays").toArray()) {
            if (!row.toObject().value("id").toString().startsWith("b-")) continue;
            order << row.toObject().value("birthday").toString();
            days << row.toObject().value("daysUntilBirthday").toInt();
        }
        // From 28 December, the 30th is 2 days off, 2 January is 3 + 2 = 5 and 20 January is 3 +
        // 20 = 23. The birthday on 27 December has just passed, is next due in 364 days, and must
        // be left out.
        QCOMPARE(order, (QStringList{"2000-12-30", "1990-01-02", "1990-01-20"}));
        QCOMPARE(days, (QList<int>{2, 5, 23}));
    }

    // A customer made with tags, then its events, and a change that clears fields.
    void customerLifecycle()
    {
        const QJsonObject created = json("POST", "/customers",
            QJsonObject{{"name", "Zarina"}, {"phone", "+998 90 000 11 22"}, {"email", "z@example.com"},
                        {"tagIds", QJsonArray{"tag-vip"}}, {"customFields", QJsonObject{{"source", "Friends"}}}}, 201).toObject();
        const QString id = created.value("id").toString();
        QCOMPARE(created.value("tags").toArray().at(0).toObject().value("name").toString(), QString("VIP"));
        // The same number written without spaces must be recognised as taken, so phones cannot be
        // compared as typed.
        QCOMPARE(json("POST", "/customers", QJsonObject{{"phone", "+998900001122"}}, 409).toObject().value("message").toString(),
                 QString("Customer with this phone already exists"));

        const QJsonObject event = json("POST", "/customers/" + id + "/events", QJsonObject{{"title", " Anniversary "}, {"date", "2027-01-03"}}, 201).toObject();
        // An empty title is refused. The event count of 1 further down also shows that the refused
        // event was not stored.
        json("POST", "/customers/" + id + "/events", QJsonObject{{"title", ""}, {"date", "2027-01-03"}}, 400);
        json("PATCH", "/customers/" + id + "/events/" + event.value("id").toString(), QJsonObject{{"title", "Silver wedding"}, {"date", "2027-01-04"}});
        bool listed = false;
        for (const QJsonValue& row : json("GET", "/customers/events/upcoming").toArray())
            if (row.toObject().value("customerId").toString() == id) {
                // The flag is needed because the checks sit inside a loop that would pass silently
                // if the customer's event were missing.
                listed = true;
                QCOMPARE(row.toObject().value("title").toString(), QString("Silver wedding"));
                // The changed date counts, not the first one: from 28 December to 4 January is 3 +
                // 4 = 7 days, where 3 January would give 6.
                QCOMPARE(row.toObject().value("daysUntil").toInt(), 7);
                QCOMPARE(row.toObject().value("customer").toObject().value("name").toString(), QString("Zarina"));
            }
        QVERIFY(listed);

        // In a change, a null clears a field and an empty list removes the tags. Fields not
        // mentioned stay as they are, which is why the event is still there afterwards.
        json("PATCH", "/customers/" + id, QJsonObject{{"email", QJsonValue::Null}, {"tagIds", QJsonArray{}}});
        const QJsonObject changed = json("GET", "/customers/" + id).toObject();
        // A cleared email disappears from the reply altogether; a key holding null would fail
        // here.
        QVERIFY(!changed.contains("email"));
        QVERIFY(changed.value("tags").toArray().isEmpty());
        QCOMPARE(changed.value("events").toArray().size(), 1);
        json("DELETE", "/customers/" + id + "/events/" + event.value("id").toString());
        QVERIFY(json("GET", "/customers/" + id).toObject().value("events").toArray().isEmpty());
        json("DELETE", "/customers/" + id);
        json("GET", "/customers/" + id, {}, 404);
    }

    // The figures and the purchase history follow the shop's sales.
    void salesMakeTheFigures()
    {
        const QJsonObject sale{{"clientId", "cl-1"}, {"customerId", "cus-002"}, {"locationId", "loc-main"},
                               {"items", QJsonArray{QJsonObject{{"variantId", "var-004-1"}, {"quantity", 3}, {"unitPrice", 9000}}}},
                               {"payments", QJsonArray{}}};
        // The figures are read before the sale and compared as differences, so the test does not
        // depend on how many sales the fixture gives this customer.
        const QJsonObject was = json("GET", "/customers/cus-002").toObject();
        const int bought = json("GET", "/customers/cus-002/sales?page=1&limit=20").toObject().value("total").toInt();
        // The visit count and the history's total must agree even before anything is sold.
        QCOMPARE(was.value("visitCount").toInt(), bought);
        json("POST", "/sales", sale, 201);
        const QJsonObject c = json("GET", "/customers/cus-002").toObject();
        QCOMPARE(c.value("visitCount").toInt(), was.value("visitCount").toInt() + 1);
        // 3 pieces at 9000 add 27000. The sale carries no payments, so the amount spent follows
        // its lines and not the money received.
        QCOMPARE(c.value("totalSpent").toDouble(), was.value("totalSpent").toDouble() + 27000.0);
        // The two times are compared as text, which relies on both being written in the same
        // sortable format.
        QVERIFY(c.value("lastVisitAt").toString() > was.value("lastVisitAt").toString());
        const QJsonObject history = json("GET", "/customers/cus-002/sales?page=1&limit=20").toObject();
        QCOMPARE(history.value("total").toInt(), bought + 1);
        QCOMPARE(history.value("data").toArray().first().toObject().value("customerId").toString(), QStringLiteral("cus-002"));
        // The seeded discount is read as the personal discount.
        QCOMPARE(json("GET", "/customers/cus-003").toObject().value("personalDiscount").toInt(), 10);
    }

    // The purchase history tells a sale's returns as the sale itself does.
    void historyFollowsReturns_data()
    {
        // "back" is how many of the 3 pieces sold are returned: 0 keeps the sale completed, 1
        // makes it a partial return, and 3 a full one.
        QTest::addColumn<int>("back");
        QTest::addColumn<QString>("status");
        QTest::newRow("kept") << 0 << "completed";
        QTest::newRow("some back") << 1 << "partial_return";
        QTest::newRow("all back") << 3 << "returned";
    }
    void historyFollowsReturns()
    {
        QFETCH(int, back);
        QFETCH(QString, status);
        const QJsonObject sale =
            json("POST", "/sales",
                 QJsonObject{{"clientId", "cl-r"}, {"customerId", "cus-002"}, {"locationId", "loc-main"},
                             {"items", QJsonArray{QJsonObject{{"variantId", "var-004-1"}, {"quantity", 3}, {"unitPrice", 9000}}}},
                             {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 27000}}}}},
                 201)
                .toObject();
        const QString id = sale.value("id").toString();
        // With nothing to return no request is made, so the first row checks an untouched sale.
        if (back > 0) {
            // A return names the sale's line by the id the server gave it, so the sale is read
            // back first.
            const QString item = json("GET", "/sales/" + id).toObject().value("items").toArray().first().toObject().value("id").toString();
            json("POST", "/sales/" + id + "/return",
                 QJsonObject{{"clientId", "cl-r-back"}, {"reason", "defective"}, {"refundMethodId", "pm-cash"},
                             {"items", QJsonArray{QJsonObject{{"orderItemId", item}, {"variantId", "var-004-1"}, {"quantity", back}}}}},
                 201);
        }
        // The sale just made is expected as the first row, so this also checks that the history
        // lists the newest sale first.
        const QJsonObject row = json("GET", "/customers/cus-002/sales?page=1&limit=20").toObject().value("data").toArray().first().toObject();
        QCOMPARE(row.value("id").toString(), id);
        QCOMPARE(row.value("status").toString(), status);
        // The status is checked in both places, since the history row and the sale itself are
        // separate answers that could drift apart.
        QCOMPARE(json("GET", "/sales/" + id).toObject().value("status").toString(), status);
    }

    void tagsSourcesAndInsights()
    {
        // These are lower bounds, so the fixture may gain tags and sources without breaking the
        // test, but may not drop below four of either.
        QVERIFY(json("GET", "/tags?page=1&limit=200").toObject().value("data").toArray().size() >= 4);
        QVERIFY(json("GET", "/customer-sources").toObject().value("data").toArray().size() >= 4);
        const QJsonObject tag = json("POST", "/tags", QJsonObject{{"name", "Neighbours"}, {"color", "#22C55E"}}, 201).toObject();
        QCOMPARE(tag.value("color").toString(), QString("#22C55E"));
        const QJsonObject insights = json("GET", "/ai/customer-insights").toObject();
        QVERIFY(!insights.value("insights").toString().isEmpty());
        // No customer is added in this test, so the fixture itself must supply at least one who is
        // new this week and one at risk, judged against the fixed clock.
        QVERIFY(insights.value("newThisWeek").toInt() >= 1);
        QVERIFY(!insights.value("atRisk").toArray().isEmpty());
    }
};

KESTROVA_TEST_GUILESS(DevCustomersTest)
#include "test_dev_customers.moc"
