#include "test_registry.h"
#include "core/offline_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace core::offline;

namespace {

QJsonValue parse(const char* text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    return doc.array().first();
}

QJsonObject entry(const char* method, const char* path, const char* body, const char* localId = nullptr,
                  const char* id = "key")
{
    QJsonObject e{{"id", id}, {"method", method}, {"path", path}, {"body", parse(body)}};
    e.insert("localId", localId ? QJsonValue(localId) : QJsonValue());
    return e;
}

QStringList idsOf(const QJsonValue& value)
{
    QStringList out;
    for (const QJsonValue& row : rowsOf(value).value_or(QJsonArray{})) out << idText(row.toObject().value("id"));
    return out;
}

}  // namespace

class OfflineRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void documentNames()
    {
        QCOMPARE(hashName("abc"), QStringLiteral("c_671fa2190541574b"));
        const QString a = keyOf("http://h/api/v1/orders?limit=30&page=1&openOnly=true");
        const QString b = keyOf("http://h/api/v1/orders?openOnly=true&page=1&limit=30");
        QCOMPARE(a, b);
        QCOMPARE(keyText("http://h/api/v1/orders"), QStringLiteral("/api/v1/orders?"));
        QCOMPARE(keyText("http://h/api/v1/orders?b=2&a=x%2By%20z"), QStringLiteral("/api/v1/orders?a=x+y z&b=2"));
        // Another owner, another document; no owner keeps the plain name.
        const Owner one{"org1", "u1"}, two{"org2", "u1"}, none{};
        QVERIFY(keyOf("http://h/api/v1/orders", one) != keyOf("http://h/api/v1/orders", two));
        QCOMPARE(keyOf("http://h/api/v1/orders", none), keyOf("http://h/api/v1/orders"));
        QCOMPARE(keyOf("http://h/x?b=1&a=2", one), keyOf("http://h/x?a=2&b=1", one));
    }

    void cacheableAndQueueable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<bool>("queued");
        QTest::newRow("products") << "/products" << true << true;
        QTest::newRow("auth me") << "/auth/me" << false << false;
        QTest::newRow("ai chat") << "/ai/chat" << false << false;
        QTest::newRow("aisle (not /ai/)") << "/aisles" << true << true;
        QTest::newRow("export") << "/export/sales" << false << false;
        QTest::newRow("xlsx") << "/purchase-orders/5/file.xlsx" << false << true;
        QTest::newRow("web-push") << "/web-push/subscribe" << false << false;
        QTest::newRow("admin") << "/admin/x" << false << false;
        QTest::newRow("devices") << "/devices" << false << false;
        QTest::newRow("generated bouquets") << "/generated-bouquets/1" << false << false;
        QTest::newRow("merchant keys") << "/organizations/me/payment-settings" << false << false;
        QTest::newRow("new password") << "/users/me/password" << false << false;
        QTest::newRow("other org settings") << "/organizations/me" << true << true;
    }
    void cacheableAndQueueable()
    {
        QFETCH(QString, path);
        QFETCH(bool, cached);
        QFETCH(bool, queued);
        QCOMPARE(cacheable(path), cached);
        QCOMPARE(queueable(path), queued);
    }

    void overlayCreations()
    {
        const QJsonValue list = parse(R"({"data":[{"id":1},{"id":2}],"total":2,"sum":9})");
        const QList<QJsonObject> q{entry("POST", "/orders", R"({"n":"a"})", "local-a"),
                                   entry("POST", "/orders", R"({"n":"b"})", "local-b"),
                                   entry("POST", "/orders/1/items", R"({"n":"c"})", "local-c")};
        const QJsonValue out = overlay(q, "/orders/?page=1", list);
        QCOMPARE(idsOf(out), (QStringList{"local-b", "local-a", "1", "2"}));
        QCOMPARE(out.toObject().value("total").toInt(), 2);
        QCOMPARE(out.toObject().value("sum").toInt(), 9);
        QVERIFY(rowsOf(out)->at(0).toObject().value("_queued").toBool());
        // The deeper path's creation lands only on that path.
        QCOMPARE(idsOf(overlay(q, "/orders/1/items", parse("[]"))), (QStringList{"local-c"}));
        // Without a local id the entry's own id stands in.
        QCOMPARE(idsOf(overlay({entry("POST", "/orders", "{}", nullptr, "k1")}, "/orders", parse("[]"))),
                 (QStringList{"k1"}));
    }

    void overlayChangesAndDeletions()
    {
        const QJsonValue list = parse(R"([{"id":7,"name":"x"},{"id":"8","name":"y"},5,{"name":"no id"}])");
        const QList<QJsonObject> q{entry("PATCH", "/products/7", R"({"name":"z"})"),
                                   entry("DELETE", "/products/8", "null"),
                                   entry("PATCH", "/products/7/variants", R"({"name":"deep"})"),
                                   entry("DELETE", "/products/7/photos/1", "null")};
        const QJsonArray out = overlay(q, "/products", list).toArray();
        QCOMPARE(out.size(), 3);
        QCOMPARE(out.at(0).toObject().value("name").toString(), QStringLiteral("z"));
        QVERIFY(out.at(0).toObject().value("_queued").toBool());
        QCOMPARE(out.at(1).toDouble(), 5.0);
        QVERIFY(!out.at(2).toObject().contains("_queued"));

        // A queued creation changed and then deleted by its temporary id.
        const QList<QJsonObject> chain{entry("POST", "/products", R"({"name":"new"})", "local-1"),
                                       entry("PATCH", "/products/local-1", R"({"price":3})"),
                                       entry("POST", "/products", R"({"name":"gone"})", "local-2"),
                                       entry("DELETE", "/products/local-2", "null")};
        const QJsonArray made = overlay(chain, "/products", parse("[]")).toArray();
        QCOMPARE(made.size(), 1);
        QCOMPARE(made.at(0).toObject().value("price").toInt(), 3);
        QCOMPARE(made.at(0).toObject().value("name").toString(), QStringLiteral("new"));
    }

    void overlaySingleRecord()
    {
        const QJsonValue record = parse(R"({"name":"shop","tax":1})");
        const QJsonObject out =
            overlay({entry("PUT", "/loyalty/program", R"({"tax":2})"), entry("PATCH", "/organizations/me", R"({"name":"n"})")},
                    "/organizations/me", record)
                .toObject();
        QCOMPARE(out.value("name").toString(), QStringLiteral("n"));
        QCOMPARE(out.value("tax").toInt(), 1);
        QVERIFY(out.value("_queued").toBool());
    }

    // A change of an order adds the payments it carries to those the order
    // already has (the server books them as new payments): a queued "mark
    // ready" leaves the advance in place, read alone or in a list, for an
    // order the server has and for one still waiting to be sent. Nothing
    // else, and no other record, is added to.
    void overlayOrderPayments_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("payments");
        const char* known = R"({"id":"o1","total":95000,"paymentStatus":"partial","payments":[{"amount":50000}]})";
        const QString ready = R"({"status":"delivered","payments":[{"amount":45000}]})";
        const QString both = R"([{"amount":50000},{"amount":45000}])";
        QTest::newRow("order read alone") << "/orders/o1" << known << "o1" << ready << both;
        QTest::newRow("order in a list")
            << "/orders?page=1" << QString(R"({"data":[%1]})").arg(known) << "o1" << ready << both;
        QTest::newRow("order taken offline, read alone")
            << "/orders/local-1" << R"({"id":"local-1","_queued":true,"payments":[{"amount":50000}]})" << "local-1" << ready
            << both;
        QTest::newRow("order taken offline, in a list") << "/orders" << R"({"data":[]})" << "local-1" << ready << both;
        QTest::newRow("order paid nothing yet") << "/orders/o2" << R"({"id":"o2","total":95000})" << "o2" << ready
                                                << R"([{"amount":45000}])";
        QTest::newRow("change without payments") << "/orders/o1" << known << "o1" << R"({"status":"confirmed"})"
                                                 << R"([{"amount":50000}])";
        QTest::newRow("another record's list is replaced")
            << "/suppliers/s1" << R"({"id":"s1","payments":[{"amount":1}]})" << "s1" << R"({"payments":[{"amount":2}]})"
            << R"([{"amount":2}])";
    }
    void overlayOrderPayments()
    {
        QFETCH(QString, read);
        QFETCH(QString, answer);
        QFETCH(QString, id);
        QFETCH(QString, change);
        QFETCH(QString, payments);
        const QString base = read.section(QLatin1Char('?'), 0, 0);
        const QString collection = base.count(QLatin1Char('/')) == 1 ? base : base.section(QLatin1Char('/'), 0, 1);
        QList<QJsonObject> q;
        // The order taken offline: the body the form sent, its advance in it.
        if (id.startsWith("local-"))
            q << entry("POST", "/orders", R"({"total":95000,"payments":[{"amount":50000}]})", "local-1", "k0");
        q << entry("PATCH", (collection + "/" + id).toUtf8().constData(), change.toUtf8().constData(), nullptr, "k1");
        const QJsonValue out = overlay(q, read, parse(answer.toUtf8().constData()));
        QJsonObject record = out.toObject();
        if (const auto rows = rowsOf(out)) {
            QCOMPARE(rows->size(), 1);
            record = rows->first().toObject();
        }
        QCOMPARE(idText(record.value("id")), id);
        QCOMPARE(record.value("payments"), parse(payments.toUtf8().constData()));
        QCOMPARE(record.value("_queued"), QJsonValue(true));
        const QJsonObject changed = parse(change.toUtf8().constData()).toObject();
        if (changed.contains("status")) QCOMPARE(record.value("status"), changed.value("status"));
    }

    void overlayUntouched()
    {
        const QJsonValue list = parse(R"({"data":[{"id":1}]})");
        QCOMPARE(overlay({}, "/orders", list), list);
        QCOMPARE(overlay({entry("PATCH", "/other/1", "{}")}, "/orders", list), list);
        QVERIFY(overlay({entry("POST", "/orders", "{}", "local-1")}, "/orders", QJsonValue()).isNull());
    }

    // A write the server answered, laid over a copy read before it: its
    // answer takes the place of the record and of its row when it is the
    // record; else a change of the record's own path is merged (an order's
    // payments added, its payment status following them) and a deletion
    // takes the row out. Nothing is marked queued, nothing added, and a
    // copy of another record, of another list or below the record is left
    // as it is.
    void overlayAnswered_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        const QString order = R"({"id":"o1","status":"confirmed","total":100,"paymentStatus":"partial","payments":[{"amount":30}],"note":"n"})";
        const QString list = QString(R"({"data":[%1,{"id":"o2"}],"total":2})").arg(order);
        const QString done = R"({"status":"delivered","payments":[{"amount":70}]})";
        const QString record = R"({"id":"o1","status":"delivered","total":100,"paymentStatus":"paid","payments":[{"id":"p1","amount":30},{"id":"p2","amount":70}]})";
        const QString merged = R"({"id":"o1","status":"delivered","total":100,"paymentStatus":"paid","payments":[{"amount":30},{"amount":70}],"note":"n"})";
        QTest::newRow("record answered, its copy") << "/orders/o1" << order << "PATCH" << "/orders/o1" << done << record << record;
        QTest::newRow("record answered, a list") << "/orders?page=1" << list << "PATCH" << "/orders/o1" << done << record
                                                 << QString(R"({"data":[%1,{"id":"o2"}],"total":2})").arg(record);
        QTest::newRow("other answer, its copy") << "/orders/o1" << order << "PATCH" << "/orders/o1" << done << R"({"ok":true})"
                                                << merged;
        QTest::newRow("other answer, a list") << "/orders" << list << "PATCH" << "/orders/o1" << done << R"({"ok":true})"
                                              << QString(R"({"data":[%1,{"id":"o2"}],"total":2})").arg(merged);
        QTest::newRow("a part paid, not all") << "/orders/o1" << R"({"id":"o1","total":100,"paymentStatus":"unpaid"})" << "PATCH"
                                              << "/orders/o1" << R"({"payments":[{"amount":40},{"amount":70,"status":"refunded"}]})" << "null"
                                              << R"({"id":"o1","total":100,"paymentStatus":"partial","payments":[{"amount":40},{"amount":70,"status":"refunded"}]})";
        QTest::newRow("below the record, answered with it")
            << "/orders/o1" << order << "POST" << "/orders/o1/payments" << R"({"amount":70})" << record << record;
        QTest::newRow("below the record, other answer")
            << "/orders/o1" << order << "POST" << "/orders/o1/payments" << R"({"amount":70})" << R"({"id":"p2","amount":70})" << order;
        QTest::newRow("deleted, a list") << "/orders" << list << "DELETE" << "/orders/o1" << "null" << "null"
                                         << R"({"data":[{"id":"o2"}],"total":2})";
        QTest::newRow("deleted, its copy") << "/orders/o1" << order << "DELETE" << "/orders/o1" << "null" << "null" << order;
        QTest::newRow("another record") << "/orders/o2" << R"({"id":"o2"})" << "PATCH" << "/orders/o1" << done << record
                                        << R"({"id":"o2"})";
        QTest::newRow("another list") << "/customers" << R"([{"id":"o1"}])" << "PATCH" << "/orders/o1" << done << record
                                      << R"([{"id":"o1"}])";
        QTest::newRow("below the copy's record") << "/orders/o1/events" << "[]" << "PATCH" << "/orders/o1" << done << record
                                                 << "[]";
        QTest::newRow("an id to encode") << "/orders/a%2Fb" << R"({"id":"a/b","v":1})" << "PATCH" << "/orders/a%2Fb"
                                         << R"({"v":2})" << R"({"id":"a/b","v":3})" << R"({"id":"a/b","v":3})";
        QTest::newRow("a settings record") << "/organizations/me" << R"({"id":"org1","name":"a","tax":1})" << "PATCH"
                                           << "/organizations/me" << R"({"name":"b"})" << R"({"id":"org1","name":"b"})"
                                           << R"({"id":"org1","name":"b","tax":1})";
    }
    void overlayAnswered()
    {
        QFETCH(QString, read);
        QFETCH(QString, copy);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        QJsonObject written = entry(method.toUtf8().constData(), path.toUtf8().constData(), body.toUtf8().constData());
        written.insert("answer", parse(answer.toUtf8().constData()));
        const QJsonValue out = core::offline::overlayAnswered({written}, read, parse(copy.toUtf8().constData()));
        QCOMPARE(out, parse(shown.toUtf8().constData()));
        QCOMPARE(core::offline::overlayAnswered({}, read, parse(copy.toUtf8().constData())), parse(copy.toUtf8().constData()));
    }

    void remap()
    {
        const QList<QJsonObject> q{
            entry("PATCH", "/orders/local-1", R"({"ids":["local-1","x"],"ref":{"order":"local-1"}})"),
            entry("DELETE", "/orders/local-1/items/local-2", "null"),
            entry("PATCH", "/orders/9", R"({"note":"keep"})"),
        };
        const QList<QJsonObject> out = remapLocalId(q, "local-1", "srv/1\"");
        QCOMPARE(out[0].value("path").toString(), QStringLiteral("/orders/srv%2F1%22"));
        QCOMPARE(out[0].value("body").toObject().value("ids").toArray().at(0).toString(), QStringLiteral("srv/1\""));
        QCOMPARE(out[0].value("body").toObject().value("ref").toObject().value("order").toString(),
                 QStringLiteral("srv/1\""));
        QCOMPARE(out[1].value("path").toString(), QStringLiteral("/orders/srv%2F1%22/items/local-2"));
        QVERIFY(out[1].value("body").isNull());
        QCOMPARE(out[2], q[2]);
    }

    // A screen that still shows a local id reaches the record under the id
    // the server gave it: in a path as one encoded segment, in a body as
    // text; other local ids, and ids that merely begin like one, stay.
    void underServerIds_data()
    {
        QTest::addColumn<QJsonObject>("named");
        QTest::addColumn<QJsonObject>("sent");
        QTest::newRow("a change") << entry("PATCH", "/orders/local-1", R"({"status":"confirmed"})")
                                  << entry("PATCH", "/orders/o%207", R"({"status":"confirmed"})");
        QTest::newRow("below the record") << entry("POST", "/orders/local-1/payments?x=1", "null")
                                          << entry("POST", "/orders/o%207/payments?x=1", "null");
        QTest::newRow("in the body") << entry("POST", "/sales", R"({"customerId":"local-2","orderIds":["local-1"]})")
                                     << entry("POST", "/sales", R"({"customerId":"9","orderIds":["o 7"]})");
        QTest::newRow("not adopted") << entry("DELETE", "/customers/local-3", "null") << entry("DELETE", "/customers/local-3", "null");
        QTest::newRow("nothing local") << entry("PATCH", "/orders/7", R"({"note":"local"})") << entry("PATCH", "/orders/7", R"({"note":"local"})");
    }
    void underServerIds()
    {
        QFETCH(QJsonObject, named);
        QFETCH(QJsonObject, sent);
        const AdoptedIds adopted{{"local-1", "o 7"}, {"local-2", "9"}};
        QCOMPARE(core::offline::underServerIds(named, adopted), sent);
        QCOMPARE(core::offline::underServerIds(named, {}), named);
    }

    // Which writes of the queue name one record, so that a later one never
    // leaves before an earlier one kept back: the same first two segments of
    // the path, whatever follows or how the id is encoded, and made after it.
    void followsOnRecord_data()
    {
        QTest::addColumn<QJsonObject>("earlier");
        QTest::addColumn<QJsonObject>("later");
        QTest::addColumn<bool>("follows");
        const auto numbered = [](QJsonObject e, qint64 seq) {
            e.insert("_seq", double(seq));
            return e;
        };
        const QJsonObject paid = numbered(
            entry("PATCH", "/orders/o%207", R"({"status":"delivered","payments":[{"paymentMethodId":"pm-cash","amount":9}]})"), 5);
        QTest::newRow("the order paid, then moved back") << paid << numbered(entry("PATCH", "/orders/o%207", R"({"status":"ready"})"), 6) << true;
        QTest::newRow("below the record") << paid << numbered(entry("POST", "/orders/o%207/notes?x=1", "{}"), 6) << true;
        QTest::newRow("encoded otherwise") << paid << numbered(entry("DELETE", "/orders/o 7", "null"), 6) << true;
        QTest::newRow("stored without numbers") << entry("PATCH", "/customers/3", "{}") << entry("DELETE", "/customers/3", "null") << true;
        // One stored without a number was made before every numbered one.
        QTest::newRow("stored without a number, then a numbered one") << entry("PATCH", "/orders/o%207", "{}") << paid << true;
        QTest::newRow("numbered, then one stored without a number") << paid << entry("PATCH", "/orders/o%207", R"({"status":"ready"})") << false;
        QTest::newRow("the same number") << paid << paid << false;
        QTest::newRow("made before it, queued after") << paid << numbered(entry("PATCH", "/orders/o%207", R"({"status":"ready"})"), 4) << false;
        QTest::newRow("another order") << paid << numbered(entry("PATCH", "/orders/o%2070", "{}"), 6) << false;
        QTest::newRow("another kind of record") << paid << numbered(entry("PATCH", "/customers/o%207", "{}"), 6) << false;
        QTest::newRow("two creations") << entry("POST", "/orders", "{}", "local-1") << entry("POST", "/orders", "{}", "local-2") << false;
        QTest::newRow("a creation and the list's record") << entry("POST", "/orders", "{}", "local-1") << entry("PATCH", "/orders/7", "{}") << false;
    }
    void followsOnRecord()
    {
        QFETCH(QJsonObject, earlier);
        QFETCH(QJsonObject, later);
        QFETCH(bool, follows);
        QCOMPARE(core::offline::followsOnRecord(earlier, later), follows);
    }

    // Which writes made while an earlier one is open (no answer yet) wait
    // for it: a later write of the record itself or of a part of it, not a
    // write of another part (two lines of one stocktake are counted at once).
    void waitsForOpenWrite_data()
    {
        QTest::addColumn<QJsonObject>("open");
        QTest::addColumn<QJsonObject>("later");
        QTest::addColumn<bool>("waits");
        const auto numbered = [](QJsonObject e, qint64 seq) {
            e.insert("_seq", double(seq));
            return e;
        };
        const QJsonObject paid = numbered(
            entry("PATCH", "/orders/o%207", R"({"status":"delivered","payments":[{"paymentMethodId":"pm-cash","amount":9}]})"), 5);
        const QJsonObject lineA = numbered(entry("PATCH", "/stocktakes/st1/items/a", R"({"countedQty":1})"), 5);
        QTest::newRow("the order moved back") << paid << numbered(entry("PATCH", "/orders/o 7?x=1", R"({"status":"ready"})"), 6) << true;
        QTest::newRow("a part of the order") << paid << numbered(entry("POST", "/orders/o%207/notes", "{}"), 6) << true;
        QTest::newRow("the whole of a part") << lineA << numbered(entry("POST", "/stocktakes/st1", "{}"), 6) << true;
        QTest::newRow("the same line again") << lineA << numbered(entry("PATCH", "/stocktakes/st1/items/a", "{}"), 6) << true;
        QTest::newRow("another line") << lineA << numbered(entry("PATCH", "/stocktakes/st1/items/b", "{}"), 6) << false;
        QTest::newRow("the stocktake's post") << lineA << numbered(entry("POST", "/stocktakes/st1/post", "{}"), 6) << false;
        QTest::newRow("made before it") << paid << numbered(entry("PATCH", "/orders/o%207", "{}"), 4) << false;
        QTest::newRow("itself") << paid << paid << false;
        QTest::newRow("stored without a number") << paid << entry("PATCH", "/orders/o%207", "{}") << false;
        QTest::newRow("another order") << paid << numbered(entry("PATCH", "/orders/o%2070", "{}"), 6) << false;
    }
    void waitsForOpenWrite()
    {
        QFETCH(QJsonObject, open);
        QFETCH(QJsonObject, later);
        QFETCH(bool, waits);
        QCOMPARE(core::offline::waitsForOpenWrite(open, later), waits);
    }

    void filters()
    {
        QVERIFY(sameFilters({{"status", "new"}, {"page", "2"}, {"q", "x"}, {"from", "a"}},
                            {{"status", "new"}, {"limit", "9"}, {"createdAtTo", "b"}}));
        QVERIFY(!sameFilters({{"status", "new"}}, {{"status", "done"}}));
        QVERIFY(!sameFilters({{"status", "new"}}, {}));
        QVERIFY(isRange("from") && isRange("to") && isRange("dueFrom") && isRange("dueTo") && !isRange("total"));
    }

    void dateTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("utcMs");  // -1: local time, not compared
        QTest::newRow("zulu") << "2024-03-01T10:00:00Z" << true << qint64(1709287200000);
        QTest::newRow("fraction") << "2024-03-01T10:00:00.250Z" << true << qint64(1709287200250);
        QTest::newRow("micro") << "2024-03-01T10:00:00.123456Z" << true << qint64(1709287200123);
        QTest::newRow("offset") << "2024-03-01T15:00:00+05:00" << true << qint64(1709287200000);
        QTest::newRow("date") << "2024-03-01" << true << qint64(-1);
        QTest::newRow("local") << "2024-03-01T10:00" << true << qint64(-1);
        QTest::newRow("junk") << "yesterday" << false << qint64(-1);
        QTest::newRow("bad month") << "2024-13-01" << false << qint64(-1);
    }
    void dateTimes()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, utcMs);
        const QDateTime when = readDateTime(text);
        QCOMPARE(when.isValid(), valid);
        if (utcMs >= 0) QCOMPARE(when.toMSecsSinceEpoch(), utcMs);
    }

    void ranges()
    {
        const QJsonArray rows = parse(R"([
            {"id":1,"date":"2024-03-01T00:00:00Z"},
            {"id":2,"createdAt":"2024-03-05T00:00:00Z","date":null},
            {"id":3,"occurredAt":"2024-03-10T00:00:00Z"},
            {"id":4,"dueAt":"2024-03-02T00:00:00Z"},
            {"id":5,"date":"not a date"}, 7])")
                                   .toArray();
        auto ids = [](const QJsonArray& a) {
            QStringList out;
            for (const auto& r : a) out << idText(r.toObject().value("id"));
            return out;
        };
        QCOMPARE(ids(filterByRanges(rows, {{"from", "2024-03-01T00:00:00Z"}, {"to", "2024-03-05T00:00:00Z"}})),
                 (QStringList{"1", "2"}));
        QCOMPARE(ids(filterByRanges(rows, {{"dueAtFrom", "2024-03-02T00:00:00Z"}})), (QStringList{"4"}));
        QCOMPARE(ids(filterByRanges(rows, {{"from", "garbage"}})).size(), 6);  // an unreadable bound is skipped
    }

    void searchAndShape()
    {
        const QJsonArray rows = parse(R"([{"id":1,"name":"Роза Red"},{"id":2,"name":"tulip"}])").toArray();
        QCOMPARE(filterBySearch(rows, "  RED ").size(), 1);
        QCOMPARE(filterBySearch(rows, "роза").size(), 1);
        QCOMPARE(filterBySearch(rows, "name").size(), 2);  // field names count
        const QJsonObject shaped = withRows(parse(R"({"data":[],"total":99,"summary":{"a":1}})"), rows).toObject();
        QCOMPARE(shaped.value("total").toInt(), 2);
        QVERIFY(shaped.value("_offline").toBool());
        QCOMPARE(shaped.value("summary").toObject().value("a").toInt(), 1);
        QCOMPARE(withRows(QJsonArray{}, rows), QJsonValue(rows));

        QJsonArray merged;
        QSet<QString> seen;
        appendUnseen(merged, seen, parse(R"([{"id":1},{"x":1},{"x":2},{"id":"1"},3,3])").toArray());
        QCOMPARE(merged.size(), 3);  // {"id":1}, the first row without id, 3
    }

    // What a closing of shift "s 7" at 10:00 waits for in the queue: cash
    // taken out of it, records paid from it, and the refunds and order
    // payments made before it (the server books them on the shift open when
    // they arrive); not another shift's take-out, writes that leave the
    // drawer alone, nor what was made after the closing.
    void movesShiftCash_data()
    {
        QTest::addColumn<QJsonObject>("queued");
        QTest::addColumn<bool>("waits");
        const auto at = [](QJsonObject e, const char* time) {
            e.insert("at", QString("2026-03-02T") + time);
            return e;
        };
        const char* cashAdvance = R"({"locationId":"L1","payments":[{"paymentMethodId":"pm-cash","amount":50000}]})";
        QTest::newRow("take-out") << entry("POST", "/shifts/s%207/expense", R"({"amount":5})") << true;
        QTest::newRow("take-out made after") << at(entry("POST", "/shifts/s%207/expense", R"({"amount":5})"), "10:05:00.000") << true;
        QTest::newRow("another shift's take-out") << entry("POST", "/shifts/s8/expense", R"({"amount":5})") << false;
        QTest::newRow("return") << entry("POST", "/sales/x1/return", R"({"refundMethodId":"cash"})") << true;
        QTest::newRow("exchange") << entry("POST", "/sales/x1/exchange?x=1", R"({})") << true;
        QTest::newRow("undone return") << entry("POST", "/sales/x1/undo-return", "null") << true;
        QTest::newRow("return made before") << at(entry("POST", "/sales/x1/return", "{}"), "09:59:59.999") << true;
        QTest::newRow("return made as it closed") << at(entry("POST", "/sales/x1/return", "{}"), "10:00:00.000") << true;
        QTest::newRow("return made after") << at(entry("POST", "/sales/x1/return", "{}"), "10:00:00.001") << false;
        QTest::newRow("order with an advance") << entry("POST", "/orders", cashAdvance) << true;
        QTest::newRow("order with an advance made after") << at(entry("POST", "/orders", cashAdvance), "10:30:00.000") << false;
        QTest::newRow("order without payments") << entry("POST", "/orders", R"({"payments":[]})") << false;
        QTest::newRow("order completed with its payment")
            << entry("PATCH", "/orders/o%201", R"({"status":"delivered","payments":[{"paymentMethodId":"pm-cash","amount":9}]})") << true;
        QTest::newRow("order confirmed") << entry("PATCH", "/orders/o1", R"({"status":"confirmed"})") << false;
        QTest::newRow("order's payments read") << entry("POST", "/orders/o1/payments", cashAdvance) << false;
        QTest::newRow("paid from the shift") << entry("POST", "/suppliers/p1/payments", R"({"amount":9,"shiftId":"s 7"})") << true;
        QTest::newRow("paid from another") << entry("POST", "/suppliers/p1/payments", R"({"amount":9,"shiftId":"s8"})") << false;
        QTest::newRow("not from a till") << entry("POST", "/expenses", R"({"amount":9,"shiftId":null})") << false;
        QTest::newRow("a product") << entry("PATCH", "/products/p1", R"({"name":"Aster"})") << false;
        QTest::newRow("the sales list") << entry("POST", "/sales", R"({})") << false;
        // Made before or after the closing by the number each took when it
        // was confirmed (the closing took 50), whatever the queue's time: a
        // refund whose request timed out after the closing was made was
        // still made before it.
        const auto numbered = [&at](QJsonObject e, qint64 seq) {
            e.insert("_seq", double(seq));
            return at(e, "10:05:00.000");
        };
        QTest::newRow("refund numbered before, queued after") << numbered(entry("POST", "/sales/x1/return", "{}"), 49) << true;
        QTest::newRow("refund numbered after") << numbered(entry("POST", "/sales/x1/return", "{}"), 51) << false;
        QTest::newRow("advance numbered before, queued after") << numbered(entry("POST", "/orders", cashAdvance), 12) << true;
        QTest::newRow("take-out numbered after") << numbered(entry("POST", "/shifts/s%207/expense", R"({"amount":5})"), 51) << true;
    }
    void movesShiftCash()
    {
        QFETCH(QJsonObject, queued);
        QFETCH(bool, waits);
        const QDateTime closedAt = readDateTime("2026-03-02T10:00:00.000");
        // The closing numbered like the write, or stored without a number
        // like it (see unnumberedComeFirst for the two mixed).
        const std::optional<qint64> closing = queued.contains("_seq") ? std::optional<qint64>(50) : std::nullopt;
        QCOMPARE(core::offline::movesShiftCash(queued, "s 7", core::offline::Made{closing, closedAt}), waits);
        QVERIFY(!core::offline::movesShiftCash(queued, QString(), closedAt));
        if (!queued.contains("_seq")) QCOMPARE(core::offline::movesShiftCash(queued, "s 7", closedAt), waits);
        // A closing made now waits for everything of the drawer queued so far.
        if (!queued.contains("at")) QCOMPARE(core::offline::movesShiftCash(queued, "s 7"), waits);
    }

    // What the offline queue keeps back while openings and closings wait in
    // the sales outbox: a write booked on arrival made after the first of
    // them, which is to reach the server after it; and whether it lands on
    // the shift the server has open now. A write and a shift change are
    // written "<when>": the number each took as it was confirmed, or for
    // one stored without a number (an older version's) its time "@hh:mm".
    void behindShiftChange_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QStringList>("outbox");  // "<kind> <when>", or "sale"
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("onOpenShift");
        QTest::newRow("nothing waits") << "refund 20" << QStringList{} << false << true;
        QTest::newRow("only sales wait") << "refund 20" << QStringList{"sale"} << false << true;
        QTest::newRow("refund after a closing") << "refund 20" << QStringList{"sale", "shift_close 10", "sale"} << true << false;
        QTest::newRow("refund before the closing") << "refund 20" << QStringList{"shift_close 30"} << false << true;
        QTest::newRow("refund after the closing, before the opening")
            << "refund 20" << QStringList{"shift_close 10", "shift_open 30"} << true << false;
        QTest::newRow("the closing sent, refund after the opening") << "refund 20" << QStringList{"shift_open 10"} << true << false;
        // Made while no shift was open: it goes between the closing and the
        // opening, on neither shift.
        QTest::newRow("the closing sent, refund before the opening") << "refund 20" << QStringList{"shift_open 30"} << false << false;
        QTest::newRow("advance after a closing") << "advance 20" << QStringList{"shift_close 10"} << true << false;
        QTest::newRow("advance before the opening") << "advance 20" << QStringList{"shift_open 30"} << false << false;
        QTest::newRow("order without payments") << "order 20" << QStringList{"shift_close 10"} << false << true;
        // Cash taken out names its shift and waits for that shift alone.
        QTest::newRow("take-out") << "take-out 20" << QStringList{"shift_close 10"} << false << true;
        // An opening retried later stands behind a newer closing: only the
        // first counts, so the closing never waits for what it holds back.
        QTest::newRow("a retried opening behind the closing")
            << "refund 5" << QStringList{"shift_close 10", "shift_open 2"} << false << true;
        // Stored without numbers, as an older version did: by time behind a
        // closing, and everything behind an opening.
        QTest::newRow("unnumbered refund after a closing") << "refund @10:05" << QStringList{"shift_close @10:00"} << true << false;
        QTest::newRow("unnumbered refund before a closing") << "refund @10:05" << QStringList{"shift_close @10:10"} << false << true;
        QTest::newRow("unnumbered refund before an opening") << "refund @10:05" << QStringList{"shift_open @10:10"} << true << false;
        // Stored without a number, the closing was made before every
        // numbered write.
        QTest::newRow("a numbered refund behind an unnumbered closing")
            << "refund 20" << QStringList{"shift_close @10:00"} << true << false;
        QTest::newRow("made at an unreadable time") << "refund @soon" << QStringList{"shift_close @10:00"} << false << true;
    }
    void behindShiftChange()
    {
        QFETCH(QString, write);
        QFETCH(QStringList, outbox);
        QFETCH(bool, held);
        QFETCH(bool, onOpenShift);
        const auto made = [](QJsonObject e, const QString& when, const char* stamp) {
            if (when.startsWith('@')) e.insert(stamp, "2026-03-02T" + when.mid(1) + ":00.000");
            else e.insert("_seq", when.toDouble());
            return e;
        };
        const QString what = write.section(' ', 0, 0);
        QJsonObject queued;
        if (what == "refund") queued = entry("POST", "/sales/x1/return", "{}");
        else if (what == "advance") queued = entry("POST", "/orders", R"({"payments":[{"paymentMethodId":"pm-cash","amount":5}]})");
        else if (what == "order") queued = entry("POST", "/orders", R"({"payments":[]})");
        else queued = entry("POST", "/shifts/s7/expense", R"({"amount":5})");
        queued = made(queued, write.section(' ', 1), "at");
        QList<QJsonObject> entries;
        for (const QString& e : outbox) {
            if (e == "sale") entries << QJsonObject{{"clientId", "s"}, {"occurredAt", "2026-03-02T08:00:00.000"}};
            else entries << made(QJsonObject{{"_kind", e.section(' ', 0, 0)}}, e.section(' ', 1), "occurredAt");
        }
        QCOMPARE(core::offline::behindShiftChange(queued, entries), held);
        if (core::offline::bookedOnArrival(queued)) QCOMPARE(core::offline::bookedOnOpenShift(queued, entries), onOpenShift);
    }

    // What an opening waits for in the queue: the writes booked on arrival
    // made before it, by number; one stored without a number was made
    // before it.
    void bookedBefore_data()
    {
        QTest::addColumn<QJsonObject>("queued");
        QTest::addColumn<bool>("waits");
        const auto numbered = [](QJsonObject e, qint64 seq) {
            e.insert("_seq", double(seq));
            return e;
        };
        const char* cashAdvance = R"({"payments":[{"paymentMethodId":"pm-cash","amount":5}]})";
        QTest::newRow("refund before") << numbered(entry("POST", "/sales/x1/return", "{}"), 9) << true;
        QTest::newRow("refund after") << numbered(entry("POST", "/sales/x1/return", "{}"), 11) << false;
        QTest::newRow("advance before") << numbered(entry("POST", "/orders", cashAdvance), 9) << true;
        QTest::newRow("order confirmed before") << numbered(entry("PATCH", "/orders/o1", R"({"status":"confirmed"})"), 9) << false;
        QTest::newRow("take-out before") << numbered(entry("POST", "/shifts/s7/expense", R"({"amount":5})"), 9) << false;
        QTest::newRow("refund without a number") << entry("POST", "/sales/x1/return", "{}") << true;
    }
    void bookedBefore()
    {
        QFETCH(QJsonObject, queued);
        QFETCH(bool, waits);
        QCOMPARE(core::offline::bookedBefore(queued, core::offline::Made{10, {}}), waits);
        QVERIFY(!core::offline::bookedBefore(queued, core::offline::Made{}));
    }

    // Writes go back where their numbers put them; one without a number
    // before the first numbered one.
    void insertBySequence()
    {
        const auto numbered = [](const char* id, std::optional<qint64> seq) {
            QJsonObject e{{"id", id}};
            if (seq) e.insert("_seq", double(*seq));
            return e;
        };
        const auto ids = [](const QList<QJsonObject>& list) {
            QStringList out;
            for (const QJsonObject& e : list) out << e.value("id").toString();
            return out;
        };
        QList<QJsonObject> list{numbered("a", 2), numbered("old", std::nullopt), numbered("c", 7)};
        core::offline::insertBySequence(list, numbered("b", 5));
        core::offline::insertBySequence(list, numbered("z", 9));
        core::offline::insertBySequence(list, numbered("first", 1));
        core::offline::insertBySequence(list, numbered("unnumbered", std::nullopt));
        QCOMPARE(ids(list), (QStringList{"unnumbered", "first", "a", "old", "b", "c", "z"}));
    }

    // Entries stored without a number (an older version's) were made before
    // every numbered one, whatever their times: a closing or an opening
    // waits for a write made before it, and a write made after it waits
    // behind it, never both, so that no two of them wait for each other
    // (an unnumbered order with a cash advance, a numbered payment of it and
    // a numbered opening would otherwise hold one another for good). The
    // times decide only between two entries stored without numbers. A write
    // and a shift change are written "<number>" or "@hh:mm".
    void unnumberedComeFirst_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("before");  // the write was made before the change
        QTest::newRow("unnumbered refund, numbered closing") << "refund @10:05" << "shift_close 3" << true;
        QTest::newRow("unnumbered refund, numbered opening") << "refund @10:05" << "shift_open 3" << true;
        QTest::newRow("unnumbered order with an advance, numbered opening") << "advance @10:05" << "shift_open 3" << true;
        QTest::newRow("unnumbered refund without a time, numbered closing") << "refund" << "shift_close 3" << true;
        QTest::newRow("numbered refund, unnumbered closing") << "refund 1" << "shift_close @10:10" << false;
        QTest::newRow("numbered refund, unnumbered opening") << "refund 1" << "shift_open @10:10" << false;
        QTest::newRow("both numbered, before") << "refund 2" << "shift_close 3" << true;
        QTest::newRow("both numbered, after") << "advance 4" << "shift_open 3" << false;
        QTest::newRow("both unnumbered, before a closing") << "refund @09:55" << "shift_close @10:00" << true;
        QTest::newRow("both unnumbered, after a closing") << "refund @10:05" << "shift_close @10:00" << false;
        QTest::newRow("both unnumbered, an opening") << "refund @09:55" << "shift_open @10:00" << false;
    }
    void unnumberedComeFirst()
    {
        QFETCH(QString, write);
        QFETCH(QString, change);
        QFETCH(bool, before);
        const auto made = [](QJsonObject e, const QString& when, const char* stamp) {
            if (when.startsWith('@')) e.insert(stamp, "2026-03-02T" + when.mid(1) + ":00.000");
            else if (!when.isEmpty()) e.insert("_seq", when.toDouble());
            return e;
        };
        QJsonObject queued = write.startsWith("refund")
            ? entry("POST", "/sales/x1/return", "{}")
            : entry("POST", "/orders", R"({"payments":[{"paymentMethodId":"pm-cash","amount":5}]})", "local-o1");
        queued = made(queued, write.section(' ', 1), "at");
        const QString kind = change.section(' ', 0, 0);
        const QJsonObject shiftChange =
            made(QJsonObject{{"_kind", kind}, {"shiftId", "s7"}}, change.section(' ', 1), "occurredAt");
        const core::offline::Made changed = core::offline::madeOf(shiftChange);
        if (kind == "shift_close") QCOMPARE(core::offline::movesShiftCash(queued, "s7", changed), before);
        else QCOMPARE(core::offline::bookedBefore(queued, changed), before);
        QCOMPARE(core::offline::behindShiftChange(queued, {shiftChange}), !before);
        // In a queue, it goes on the same side of the change.
        QList<QJsonObject> entries{shiftChange};
        core::offline::insertBySequence(entries, queued);
        if (changed.seq || core::offline::sequenceOf(queued)) QCOMPARE(entries.first() == queued, before);
    }
};

KESTROVA_TEST_GUILESS(OfflineRulesTest)
#include "test_offline_rules.moc"
