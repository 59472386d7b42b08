// The development server's held sales: the demo shop's parked carts, a new
// one with who held it and its customer, the same upload sent twice, the
// location filter and deleting.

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

// Sends requests straight into a DevApi in the same process, with no socket between, and reads the
// answers back as JSON. init() builds a new server from the demo fixture and signs in as the demo
// owner, whose token send() then puts on the requests. The test is one story: the cart it parks is
// listed, counted and compared by the later steps, so their order matters.
class DevHeldTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DevApi> api;
    QString token;

    // An empty body is left out altogether rather than sent as {}, and the idempotency-key header
    // goes along only when a key is given.
    FakeReply send(const QByteArray& method, const QString& target, const QJsonObject& body = {}, const QByteArray& key = {})
    {
        RecordedRequest r;
        r.method = method;
        const QUrl url(QStringLiteral("http://127.0.0.1/api/v1") + target);
        r.path = url.path();
        r.query = QUrlQuery(url.query());
        if (!body.isEmpty()) r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        r.headers.insert("authorization", "Bearer " + token.toUtf8());
        if (!key.isEmpty()) r.headers.insert("idempotency-key", key);
        return api->handle(r);
    }
    // The brackets make a valid document of an object, an array or a bare value alike; an empty
    // body gives an undefined value.
    static QJsonValue json(const FakeReply& reply) { return QJsonDocument::fromJson("[" + reply.body + "]").array().at(0); }
    QStringList idsAt(const QString& location)
    {
        QStringList out;
        for (const QJsonValue& row : json(send("GET", "/held-sales?locationId=" + location)).toObject().value("data").toArray())
            out << row.toObject().value("id").toString();
        return out;
    }

private Q_SLOTS:
    void init()
    {
        api = std::make_unique<DevApi>(DevApi::readFixture(DevApi::demoFixturePath()));
        for (const auto& login : api->demoLogins())
            if (login.role == QLatin1String("owner") && login.email == QLatin1String("owner@demo.kestrova.test")) {
                const FakeReply reply = send("POST", "/auth/login", QJsonObject{{"email", login.email}, {"password", login.password}});
                token = json(reply).toObject().value("token").toString();
            }
        QVERIFY(!token.isEmpty());
    }

    void parkListAndDelete()
    {
        // The order is part of the check: the cart parked below must come in front of these two.
        QCOMPARE(idsAt("loc-main"), (QStringList{"held-demo-2", "held-demo-1"}));
        QVERIFY(idsAt("loc-chilanzar").isEmpty());

        const QJsonObject body{{"locationId", "loc-main"},
                               {"customerId", "cus-101"},
                               {"label", "Table 4"},
                               {"items", QJsonArray{QJsonObject{{"productId", "prd-001"}, {"variantId", "var-001-1"},
                                                                {"productName", "Rose Freedom"}, {"quantity", 3}, {"unitPrice", 18000}}}},
                               {"meta", QJsonObject{{"orderDiscount", 5}, {"orderDiscountMode", "percent"}}}};
        const FakeReply created = send("POST", "/held-sales", body, "key-1");
        QCOMPARE(created.status, 201);
        const QJsonObject record = json(created).toObject();
        // The upload names no holder and gives its customer only as an id; the server fills in the
        // name and the phone.
        QCOMPARE(record.value("heldBy").toObject().value("name").toString(), QStringLiteral("Dilnoza Karimova"));
        QCOMPARE(record.value("customer").toObject().value("phone").toString(), QStringLiteral("+998901110101"));
        QCOMPARE(record.value("meta").toObject().value("orderDiscount").toDouble(), 5.0);
        // The same upload again (its answer was lost): the same record.
        const FakeReply again = send("POST", "/held-sales", body, "key-1");
        QCOMPARE(json(again).toObject().value("id"), record.value("id"));
        // Two seeded carts and the new one make 3; a second record for key-1 would make 4.
        QCOMPARE(idsAt("loc-main").size(), 3);
        QCOMPARE(idsAt("loc-main").first(), record.value("id").toString());

        // Both refused uploads have keys of their own, so they are not repeats of key-1. The
        // second borrows the good items, so that its unknown location is what gets refused.
        QCOMPARE(send("POST", "/held-sales", QJsonObject{{"locationId", "loc-main"}, {"items", QJsonArray{}}}, "key-2").status, 400);
        QCOMPARE(send("POST", "/held-sales", QJsonObject{{"locationId", "nowhere"}, {"items", body.value("items")}}, "key-3").status, 400);

        QCOMPARE(send("DELETE", "/held-sales/held-demo-1").status, 200);
        QCOMPARE(send("DELETE", "/held-sales/held-demo-1").status, 404);
        QCOMPARE(idsAt("loc-main"), (QStringList{record.value("id").toString(), "held-demo-2"}));
    }
};

// With Q_OBJECT in a .cpp file, the moc output has to be included after the class, or its
// meta-object is missing at link time.
KESTROVA_TEST_GUILESS(DevHeldTest)
#include "test_dev_held.moc"
