#include "test_registry.h"
#include "held_env.h"

#include "core/offline.h"
#include "core/till_data.h"
#include "core/translations.h"
#include "core/ui_language.h"
#include "till/held_dialog.h"
#include "till/held_format.h"

#include <QSignalSpy>
#include <QtTest>

using namespace heldtest;
using till::Cart;
using till::HeldSales;

namespace {

QString idOf(const QJsonObject& e) { return e.value("id").toString(); }

QStringList idsOf(const QList<QJsonObject>& list)
{
    QStringList out;
    for (const QJsonObject& e : list) out << idOf(e);
    return out;
}

// The labels of held sales (or of the server's records), sorted.
QStringList labelsOf(const QList<QJsonObject>& list)
{
    QStringList out;
    for (const QJsonObject& e : list) out << e.value("label").toString();
    out.sort();
    return out;
}

QJsonObject localEntry(const QString& id, const QString& savedAt, const QJsonValue& org, const QJsonValue& location)
{
    return QJsonObject{{"id", id},
                       {"savedAt", savedAt},
                       {"label", id},
                       {"orgId", org},
                       {"locationId", location},
                       {"state", "pending"},
                       {"lines", QJsonArray{QJsonObject{{"variantId", "v1"}, {"name", "Rose"}, {"quantity", 1}, {"unitPrice", 100}}}},
                       {"discountInput", 0},
                       {"discountIsPercent", false},
                       {"customer", QJsonValue::Null},
                       {"total", 100}};
}

}  // namespace

class HeldSalesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What a hold keeps of the label and the notes.
    void holdKeepsLabelAndNotes_data()
    {
        QTest::addColumn<QVariant>("label");     // invalid: none given
        QTest::addColumn<QVariant>("notes");
        QTest::addColumn<QString>("cartNotes");
        QTest::addColumn<QJsonValue>("storedLabel");
        QTest::addColumn<QJsonValue>("storedNotes");  // undefined: no key

        QTest::newRow("none given") << QVariant() << QVariant() << "" << QJsonValue(QJsonValue::Null)
                                    << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("blank label, blank notes keep the cart's")
            << QVariant("   ") << QVariant("  ") << "gift wrap" << QJsonValue(QJsonValue::Null) << QJsonValue("gift wrap");
        QTest::newRow("trimmed") << QVariant("  Anna  ") << QVariant("  call first \n") << "gift wrap" << QJsonValue("Anna")
                                 << QJsonValue("call first");
    }
    void holdKeepsLabelAndNotes()
    {
        QFETCH(QVariant, label);
        QFETCH(QVariant, notes);
        QFETCH(QString, cartNotes);
        QFETCH(QJsonValue, storedLabel);
        QFETCH(QJsonValue, storedNotes);
        HeldFixture env;
        env.shop.answer = [](const RecordedRequest&, int) { return FakeReply::error(503, "busy"); };
        Cart cart;
        env.fill(cart, 2);
        cart.setNotes(cartNotes);
        const std::optional<QString> l = label.isValid() ? std::optional<QString>(label.toString()) : std::nullopt;
        const std::optional<QString> n = notes.isValid() ? std::optional<QString>(notes.toString()) : std::nullopt;
        QSignalSpy changed(env.held.get(), &HeldSales::changed);
        env.hold(cart, l, n);
        QVERIFY(changed.count() >= 1);

        QCOMPARE(env.held->local().size(), 1);
        const QJsonObject entry = env.held->local().first();
        QCOMPARE(entry.value("label"), storedLabel);
        QCOMPARE(entry.value("notes"), storedNotes);
        QCOMPARE(entry.value("id").toString().size(), 36);
        QVERIFY(entry.value("savedAt").toString().endsWith('Z'));
        QCOMPARE(entry.value("orgId").toString(), QStringLiteral("o1"));
        QCOMPARE(entry.value("locationId").toString(), QStringLiteral("L1"));
        QCOMPARE(entry.value("state").toString(), QStringLiteral("pending"));
        QCOMPARE(entry.value("lines").toArray().size(), 1);
        QCOMPARE(cart.lines().size(), 1);  // the cart itself is left alone
        // On disk before the hold completes.
        QCOMPARE(env.doc("held").toArray().size(), 1);
        env.settle();
    }

    // How a failed upload leaves the entry, and whether the next flush
    // tries it again (always with the entry's id as its key).
    void uploadFailures_data()
    {
        QTest::addColumn<int>("status");  // 0: no answer before the time-out
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("error");

        const QJsonObject none;
        QTest::newRow("no answer") << 0 << none << "pending" << "";
        QTest::newRow("408") << 408 << QJsonObject{{"message", "slow"}} << "pending" << "";
        QTest::newRow("429") << 429 << QJsonObject{{"message", "later"}} << "pending" << "";
        QTest::newRow("500") << 500 << QJsonObject{{"message", "oops"}} << "pending" << "";
        QTest::newRow("409 in progress") << 409 << QJsonObject{{"message", "busy"}, {"code", "IDEMPOTENCY_IN_PROGRESS"}}
                                         << "pending" << "";
        QTest::newRow("409 other") << 409 << QJsonObject{{"message", "Already taken"}} << "error" << "Already taken";
        QTest::newRow("400") << 400 << QJsonObject{{"message", "Bad cart"}} << "error" << "Bad cart";
        QTest::newRow("422 shortages")
            << 422
            << QJsonObject{{"message", "Not enough stock"},
                           {"shortages", QJsonArray{QJsonObject{{"productName", "Rose"}}, QJsonObject{{"productName", ""}},
                                                    QJsonObject{{"productName", "Tulip"}}}}}
            << "error" << "Rose, Tulip";
    }
    void uploadFailures()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(QString, state);
        QFETCH(QString, error);
        HeldFixture env;
        env.shop.answer = [status, body](const RecordedRequest&, int) -> std::optional<FakeReply> {
            if (status == 0) return FakeReply::never();
            return FakeReply::json(body, status);
        };
        Cart cart;
        env.fill(cart, 1);
        env.hold(cart);
        env.settle();
        runTask(env.held->flush());
        QCOMPARE(env.held->local().size(), 1);
        const QJsonObject entry = env.held->local().first();
        QCOMPARE(entry.value("state").toString(), state);
        QCOMPARE(entry.value("error").toString(), error);
        QCOMPARE(env.doc("held").toArray().first().toObject().value("state").toString(), state);
        // A pending entry is tried again by every flush, a refused one never.
        const QList<RecordedRequest> posts = env.posts();
        QCOMPARE(posts.size(), state == "pending" ? 2 : 1);
        for (const RecordedRequest& r : posts) QCOMPARE(QString::fromLatin1(r.header("Idempotency-Key")), idOf(entry));
        QCOMPARE(env.held->all().size(), 1);
        QVERIFY(env.held->server().isEmpty());
    }

    // The server stores the first upload but its answer is lost: the next
    // flush sends the same key and gets the same record, never a second one.
    void lostAnswerMakesOneRecord()
    {
        HeldFixture env;
        env.shop.answer = [](const RecordedRequest&, int attempt) -> std::optional<FakeReply> {
            if (attempt == 1) return FakeReply::json(QJsonObject{{"id", "late"}}, 201).after(1500);  // after the time-out
            return std::nullopt;
        };
        Cart cart;
        env.fill(cart, 3, true);
        env.hold(cart, QStringLiteral("Anna"));
        env.settle();
        QCOMPARE(env.held->local().size(), 1);
        QCOMPARE(env.shop.records.size(), 1);

        runTask(env.held->refresh());
        QCOMPARE(env.shop.attempts, 2);
        QCOMPARE(env.shop.records.size(), 1);
        QVERIFY(env.held->local().isEmpty());
        QCOMPARE(idsOf(env.held->server()), QStringList{"srv-1"});
        QCOMPARE(env.held->all().size(), 1);
        QCOMPARE(env.held->all().first().value("source").toString(), QStringLiteral("server"));
        QCOMPARE(env.held->all().first().value("label").toString(), QStringLiteral("Anna"));
        QCOMPARE(env.doc("held").toArray().size(), 0);
        QCOMPARE(env.doc("held_server").toArray().size(), 1);
    }

    // The organisation and location filters of the list, and which entries
    // a flush sends with which location.
    void filtersAndLocations()
    {
        HeldFixture env;
        env.shop.answer = [](const RecordedRequest&, int) { return FakeReply::error(503, "later"); };
        env.putDoc("held", QJsonArray{
                               localEntry("a", "2024-05-01T10:00:00.000Z", "o1", "L1"),
                               localEntry("b-other-shop", "2024-05-01T12:00:00.000Z", "o2", "L1"),
                               localEntry("c-no-location", "2024-05-01T09:00:00.000Z", "o1", QJsonValue::Null),
                               localEntry("d-other-till", "2024-05-01T13:00:00.000Z", "o1", "L2"),
                               localEntry("e-no-shop", "2024-05-01T08:00:00.000Z", QJsonValue::Null, "L1"),
                           });
        env.putDoc("held_server", QJsonArray{QJsonObject{{"id", "s1"}, {"savedAt", "2024-05-01T11:00:00.000Z"}, {"locationId", "L1"}},
                                             QJsonObject{{"id", "s2"}, {"savedAt", "2024-05-01T14:00:00.000Z"}, {"locationId", "L2"}}});
        runTask(env.held->load());
        QCOMPARE(idsOf(env.held->all()), (QStringList{"s1", "a", "c-no-location", "e-no-shop"}));
        QCOMPARE(env.held->count(), 4);

        // Pending entries go up in order, one after another: make them all fail
        // for good to see every body.
        env.shop.answer = [](const RecordedRequest&, int) { return FakeReply::error(400, "no"); };
        runTask(env.held->flush());
        QHash<QString, QString> sentAt;
        for (const RecordedRequest& r : env.posts())
            sentAt.insert(r.json().toObject().value("label").toString(), r.json().toObject().value("locationId").toString());
        QCOMPARE(sentAt.size(), 4);
        QVERIFY(!sentAt.contains("b-other-shop"));
        QCOMPARE(sentAt.value("c-no-location"), QStringLiteral("L1"));
        QCOMPARE(sentAt.value("d-other-till"), QStringLiteral("L2"));

        // Back in the other shop its entry shows again.
        env.signIn("o2");
        QCOMPARE(idsOf(env.held->all()), (QStringList{"b-other-shop", "s1", "e-no-shop"}));
    }

    // A held sale whose customer was added at the till while offline.
    void customerAddedOffline()
    {
        HeldFixture env;
        env.server->on("POST", "/api/v1/customers", FakeReply::error(503, "later"));
        const QJsonObject local = runTask(env.store->addCustomer("Bob", QStringLiteral("+998907776655")));
        QVERIFY(QTest::qWaitFor([&] { return !env.store->busy(); }, KESTROVA_TRY_TIMEOUT));
        QCOMPARE(env.store->customerOutbox().size(), 1);

        Cart cart;
        env.fill(cart, 1);
        cart.setCustomer(local);
        env.hold(cart);
        env.settle();
        QCOMPARE(env.posts().size(), 0);  // waits for its customer
        QCOMPARE(env.held->local().size(), 1);

        // The customer goes up and comes back with the server's id.
        env.server->on("POST", "/api/v1/customers",
                       FakeReply::json(QJsonObject{{"id", "c9"}, {"name", "Bob"}, {"phone", "+998907776655"}}, 201));
        env.flushOut();
        QVERIFY(env.store->customerOutbox().isEmpty());
        runTask(env.held->flush());
        QCOMPARE(env.posts().size(), 1);
        QCOMPARE(env.posts().first().json().toObject().value("customerId").toString(), QStringLiteral("c9"));

        // A local customer the server never got (and nobody with its phone):
        // the sale goes up without one.
        Cart second;
        env.fill(second, 1);
        second.setCustomer(QJsonObject{{"id", "tmp-1"}, {"name", "Eve"}, {"phone", "+1555"}, {"_local", true}});
        env.hold(second);
        env.settle();
        QCOMPARE(env.posts().size(), 2);
        QVERIFY(!env.posts().last().json().toObject().contains("customerId"));
        // A local customer known by its phone gets that customer's id.
        Cart third;
        env.fill(third, 1);
        third.setCustomer(QJsonObject{{"id", "tmp-2"}, {"name", "Ann"}, {"phone", "+998901112233"}, {"_local", true}});
        env.hold(third);
        env.settle();
        QCOMPARE(env.posts().last().json().toObject().value("customerId").toString(), QStringLiteral("c1"));
    }

    // The server's list read as a bare list or as {"data": ...}; rows
    // still queued offline are left out.
    void refreshReadsBothForms_data()
    {
        QTest::addColumn<bool>("wrapped");
        QTest::newRow("bare list") << false;
        QTest::newRow("data object") << true;
    }
    void refreshReadsBothForms()
    {
        QFETCH(bool, wrapped);
        HeldFixture env;
        const QJsonArray rows{
            QJsonObject{{"id", "r1"}, {"createdAt", "2024-05-01T10:00:00.000Z"}, {"locationId", "L1"},
                        {"heldBy", QJsonObject{{"name", "Kate"}}},
                        {"items", QJsonArray{QJsonObject{{"variantId", "v1"}, {"productName", "Rose"}, {"quantity", 2}, {"unitPrice", 100}}}}},
            QJsonObject{{"id", "r2"}, {"_queued", true}},
            QJsonObject{{"id", "r3"}, {"createdAt", "2024-05-01T11:00:00.000Z"}, {"locationId", "L1"}},
        };
        env.server->on("GET", "/api/v1/held-sales",
                       FakeReply::json(wrapped ? QJsonValue(QJsonObject{{"data", rows}}) : QJsonValue(rows)));
        QSignalSpy changed(env.held.get(), &HeldSales::changed);
        runTask(env.held->refresh());
        QCOMPARE(idsOf(env.held->server()), (QStringList{"r1", "r3"}));
        QCOMPARE(env.held->server().first().value("heldBy").toString(), QStringLiteral("Kate"));
        QCOMPARE(env.held->server().first().value("total").toDouble(), 200.0);
        const auto asked = env.server->requests("GET", "/api/v1/held-sales");
        QCOMPARE(asked.last().query.queryItemValue("locationId"), QStringLiteral("L1"));
        QVERIFY(changed.count() >= 1);

        // A failed read keeps the copy and tells nobody.
        env.server->on("GET", "/api/v1/held-sales", FakeReply::error(500, "down"));
        changed.clear();
        runTask(env.held->refresh());
        QCOMPARE(idsOf(env.held->server()), (QStringList{"r1", "r3"}));
        QCOMPARE(changed.count(), 0);
    }

    // Deleting the entry whose upload is under way: the record the server
    // just made is deleted and never listed.
    void removeWhileUploading()
    {
        HeldFixture env;
        env.shop.answer = [&env](const RecordedRequest& r, int) -> std::optional<FakeReply> {
            return FakeReply::json(env.shop.byKey.value(r.header("Idempotency-Key")), 201).after(300);
        };
        Cart cart;
        env.fill(cart, 1);
        env.hold(cart);
        const QJsonObject entry = env.held->all().first();
        QVERIFY(QTest::qWaitFor([&] { return env.held->inFlight() == idOf(entry); }, KESTROVA_TRY_TIMEOUT));
        runTask(env.held->remove(entry));
        QVERIFY(env.held->all().isEmpty());
        env.settle();
        QVERIFY(QTest::qWaitFor([&] { return env.server->count("DELETE", "/api/v1/held-sales/srv-1") == 1; }, KESTROVA_TRY_TIMEOUT));
        QVERIFY(env.held->all().isEmpty());
        QVERIFY(env.held->server().isEmpty());
        QVERIFY(env.doc("held").toArray().isEmpty());
    }

    // The server stores an upload but never answers, and the entry is
    // removed here (resumed or deleted) while that upload waits, or after
    // the flush ended: the next flush asks again with the same key and
    // deletes what the server keeps. The entry never comes back, the next
    // refresh lists no copy of it, and no second record is made.
    void removedWhileUnanswered_data()
    {
        QTest::addColumn<bool>("idle");
        QTest::newRow("while its upload waits") << false;
        QTest::newRow("after the flush ended") << true;
    }
    void removedWhileUnanswered()
    {
        QFETCH(bool, idle);
        HeldFixture env;
        env.shop.answer = [](const RecordedRequest&, int attempt) -> std::optional<FakeReply> {
            if (attempt == 1) return FakeReply::never();
            return std::nullopt;
        };
        env.server->on("DELETE", "/api/v1/held-sales/*", [&env](const RecordedRequest& r) {
            const QString id = r.path.section('/', -1);
            env.shop.records.removeIf([&id](const QJsonObject& record) { return record.value("id").toString() == id; });
            return FakeReply::json(QJsonObject{{"ok", true}});
        });
        Cart cart;
        env.fill(cart, 1);
        env.hold(cart);
        const QJsonObject entry = env.held->all().first();
        QVERIFY(QTest::qWaitFor([&] { return env.held->inFlight() == idOf(entry); }, KESTROVA_TRY_TIMEOUT));
        if (idle) {
            env.settle();  // the upload times out
            QVERIFY(env.held->inFlight().isEmpty());
            QCOMPARE(idsOf(env.held->all()), QStringList{idOf(entry)});
            QCOMPARE(env.doc("held").toArray().first().toObject().value("posted"), QJsonValue(true));
        }
        runTask(env.held->remove(entry));
        QVERIFY(env.held->all().isEmpty());
        env.settle();
        QCOMPARE(env.shop.records.size(), 1);
        // A restart keeps the entry hidden until the server is asked.
        QCOMPARE(idsOf(till::heldMaps(env.doc("held"))), QStringList{idOf(entry)});
        QCOMPARE(env.doc("held").toArray().first().toObject().value("state").toString(), QStringLiteral("removed"));

        runTask(env.held->refresh());
        QVERIFY(env.shop.records.isEmpty());
        QVERIFY(env.held->all().isEmpty());
        QVERIFY(env.held->server().isEmpty());
        runTask(env.held->refresh());
        QCOMPARE(env.shop.byKey.size(), 1);
        QCOMPARE(env.posts().size(), 2);
        QCOMPARE(env.posts().at(1).header("Idempotency-Key"), env.posts().at(0).header("Idempotency-Key"));
        QCOMPARE(env.server->count("DELETE", "/api/v1/held-sales/srv-1"), 1);
        QVERIFY(env.held->all().isEmpty());
        QVERIFY(env.held->local().isEmpty());
        QVERIFY(env.held->server().isEmpty());
        QVERIFY(env.doc("held").toArray().isEmpty());
    }

    // A removed entry whose repeat upload is not settled: the repeat hangs,
    // an earlier entry's upload times out first, or the flush stops on an
    // earlier entry waiting for its customer. The server's list still loads,
    // but the server's copy of the removed sale is never listed (so never
    // resumed); once the repeat is answered, that copy is deleted.
    void removedStaysGoneWhileUnsettled_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("repeat hangs") << QString();
        QTest::newRow("earlier upload times out") << QStringLiteral("times out");
        QTest::newRow("earlier waits for its customer") << QStringLiteral("customer");
    }

    void removedStaysGoneWhileUnsettled()
    {
        QFETCH(QString, before);
        HeldFixture env;
        env.server->on("DELETE", "/api/v1/held-sales/*", [&env](const RecordedRequest& r) {
            const QString id = r.path.section('/', -1);
            env.shop.records.removeIf([&id](const QJsonObject& record) { return record.value("id").toString() == id; });
            return FakeReply::json(QJsonObject{{"ok", true}});
        });
        // The first upload of "x" was stored; its answer never came.
        QJsonObject removed = localEntry("x", "2024-05-01T11:00:00.000Z", "o1", "L1");
        removed.insert("state", "removed");
        env.shop.byKey.insert("x", QJsonObject{{"id", "srv-x"}, {"createdAt", "2024-05-01T11:00:01.000Z"}, {"locationId", "L1"},
                                               {"items", QJsonArray{QJsonObject{{"variantId", "v1"}, {"productName", "Rose"}, {"quantity", 1}, {"unitPrice", 100}}}}});
        env.shop.records << env.shop.byKey.value("x");
        QJsonArray local;
        if (before == QLatin1String("customer")) {
            env.server->on("POST", "/api/v1/customers", FakeReply::error(503, "later"));
            const QJsonObject bob = runTask(env.store->addCustomer("Bob", QStringLiteral("+998907776655")));
            QVERIFY(QTest::qWaitFor([&] { return !env.store->busy(); }, KESTROVA_TRY_TIMEOUT));
            QJsonObject waiting = localEntry("p", "2024-05-01T10:00:00.000Z", "o1", "L1");
            waiting.insert("customer", bob);
            local << waiting;
        } else if (!before.isEmpty()) {
            local << localEntry("p", "2024-05-01T10:00:00.000Z", "o1", "L1");
        }
        local << removed;
        env.putDoc("held", local);
        env.shop.answer = [](const RecordedRequest&, int) -> std::optional<FakeReply> { return FakeReply::never(); };

        runTask(env.held->refresh());
        QVERIFY(env.server->count("GET", "/api/v1/held-sales") >= 1);
        for (const QJsonObject& e : env.held->all()) QVERIFY2(idOf(e) != QLatin1String("srv-x"), qPrintable(idOf(e)));
        QVERIFY(!idsOf(env.held->server()).contains("srv-x"));
        QVERIFY(!idsOf(env.held->all()).contains("x"));
        runTask(env.held->refresh());  // and again: still not listed
        QVERIFY(!idsOf(env.held->all()).contains("srv-x"));

        // The server answers again: the copy is deleted and never listed.
        env.shop.answer = nullptr;
        env.server->on("POST", "/api/v1/customers",
                       FakeReply::json(QJsonObject{{"id", "c9"}, {"name", "Bob"}, {"phone", "+998907776655"}}, 201));
        env.flushOut();
        runTask(env.held->refresh());
        QTRY_VERIFY(env.server->count("DELETE", "/api/v1/held-sales/srv-x") == 1);
        runTask(env.held->refresh());
        QVERIFY(!idsOf(env.held->all()).contains("srv-x"));
        QVERIFY(!idsOf(env.held->local()).contains("x"));
        QCOMPARE(env.held->all().size(), before.isEmpty() ? 0 : 1);  // "p" went up and is listed once
    }

    // An entry resumed or deleted while an earlier one uploads is not sent
    // afterwards.
    void removedBeforeItsTurnIsNotSent()
    {
        HeldFixture env;
        env.shop.answer = [](const RecordedRequest&, int) { return FakeReply::error(503, "later"); };
        Cart cart;
        env.fill(cart, 1);
        env.hold(cart, QStringLiteral("first"));
        env.hold(cart, QStringLiteral("second"));
        env.settle();
        env.server->clearLog();
        env.shop.answer = [&env](const RecordedRequest& r, int) -> std::optional<FakeReply> {
            return FakeReply::json(env.shop.byKey.value(r.header("Idempotency-Key")), 201).after(300);
        };
        auto flushing = env.held->flush();
        QVERIFY(QTest::qWaitFor([&] { return !env.held->inFlight().isEmpty(); }, KESTROVA_TRY_TIMEOUT));
        QJsonObject second;
        for (const QJsonObject& e : env.held->all())
            if (e.value("label") == QJsonValue("second")) second = e;
        runTask(env.held->remove(second));
        runTask(std::move(flushing));
        QCOMPARE(env.posts().size(), 1);
        QCOMPARE(env.posts().first().json().toObject().value("label").toString(), QStringLiteral("first"));
        QCOMPARE(env.held->all().size(), 1);
    }

    // Deleting a server entry drops it at once and tells the server. When
    // the server keeps it after all (the deletion failed), the next read of
    // the list shows it again; a sale the server no longer has stays gone.
    void removeServerEntry_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("back");
        QTest::newRow("deleted") << 200 << false;
        QTest::newRow("not found") << 404 << false;
        QTest::newRow("refused") << 403 << true;
        QTest::newRow("server error") << 500 << true;
    }
    void removeServerEntry()
    {
        QFETCH(int, status);
        QFETCH(bool, back);
        HeldFixture env;
        env.server->on("DELETE", "/api/v1/held-sales/*", [&env, status](const RecordedRequest&) {
            if (status != 200) return FakeReply::error(status, "no");
            env.shop.records.clear();
            return FakeReply::json(QJsonObject{{"ok", true}});
        });
        Cart cart;
        env.fill(cart, 1);
        env.hold(cart);
        env.settle();
        QCOMPARE(env.held->all().first().value("source").toString(), QStringLiteral("server"));
        runTask(env.held->remove(env.held->all().first()));
        QVERIFY(env.held->all().isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return env.server->count("DELETE", "/api/v1/held-sales/srv-1") == 1; }, KESTROVA_TRY_TIMEOUT));
        if (status == 404) env.shop.records.clear();  // another till took it
        // Kept as deleted here until the server says it still keeps it.
        QTRY_COMPARE(env.held->deleted().contains("srv-1"), !back);
        runTask(env.held->refresh());
        QCOMPARE(idsOf(env.held->all()), back ? QStringList{"srv-1"} : QStringList{});
        // Once the server's list no longer holds it, nothing is kept of it.
        QVERIFY(env.doc("held_deleted").toArray().isEmpty());
    }

    // Held sales held, deleted or resumed (into the till's cart) while the
    // server answers, each hold followed by a read of the list, so the
    // stored copy of the server's list is older than the deletions; then
    // the server goes away. The list read offline holds exactly the live
    // held sales, also after a restart; back online none of the deletions
    // is refused.
    void offlineListHoldsTheLiveOnes_data()
    {
        QTest::addColumn<QStringList>("online");
        QTest::addColumn<QStringList>("live");
        QTest::newRow("held") << QStringList{"hold A"} << QStringList{"A"};
        QTest::newRow("held, deleted") << QStringList{"hold B", "delete B"} << QStringList{};
        QTest::newRow("held, resumed") << QStringList{"hold D", "resume D"} << QStringList{};
        QTest::newRow("held, deleted, list read again")
            << QStringList{"hold B", "delete B", "refresh"} << QStringList{};
        QTest::newRow("a new shop's morning")
            << QStringList{"hold A", "hold B", "delete B", "hold D", "resume D"} << QStringList{"A"};
        QTest::newRow("deleted, another location's list read")
            << QStringList{"hold B", "delete B", "elsewhere"} << QStringList{};
        QTest::newRow("then a restart")
            << QStringList{"hold A", "hold B", "delete B", "hold D", "resume D", "restart"} << QStringList{"A"};
    }
    void offlineListHoldsTheLiveOnes()
    {
        QFETCH(QStringList, online);
        QFETCH(QStringList, live);
        HeldFixture env;
        OfflineInUse inUse;
        core::Offline& offline = inUse.offline;
        core::TillData tillData(env.store);
        env.server->on("DELETE", "/api/v1/held-sales/*", [&env](const RecordedRequest& r) {
            const QString id = r.path.section('/', -1);
            const qsizetype before = env.shop.records.size();
            env.shop.records.removeIf([&id](const QJsonObject& record) { return record.value("id").toString() == id; });
            if (env.shop.records.size() == before) return FakeReply::error(404, "Held sale not found");
            return FakeReply::json(QJsonObject{{"ok", true}});
        });
        const auto entryOf = [&env](const QString& label) {
            for (const QJsonObject& e : env.held->all())
                if (e.value("label").toString() == label) return e;
            return QJsonObject();
        };

        Cart till;  // the till's cart
        for (const QString& step : online) {
            const QString what = step.section(' ', 0, 0);
            const QString label = step.section(' ', 1);
            if (what == "hold") {
                Cart cart;
                env.fill(cart, 1);
                env.hold(cart, label);
                env.settle();
                runTask(env.held->refresh());
            } else if (what == "delete") {
                runTask(env.held->remove(entryOf(label)));
            } else if (what == "resume") {
                const QJsonObject entry = entryOf(label);
                QVERIFY(!entry.isEmpty());
                QCOMPARE(runTask(till::resumeHeld(till::HeldEnv{env.held.get(), env.store, &tillData}, &till, entry, entry)),
                         std::optional<int>(0));
            } else if (what == "refresh") {
                runTask(env.held->refresh());
            } else if (what == "elsewhere") {
                // The list of another location is read, then the till is back.
                env.signIn("o1", "u1", "L2");
                runTask(env.held->refresh());
                env.signIn("o1", "u1", "L1");
            } else if (what == "restart") {
                env.settle();
                env.held = std::make_unique<HeldSales>(env.store);
            }
        }
        QTRY_VERIFY(!tillData.refreshing());
        // The deletions nobody waits for reach the server.
        QTRY_COMPARE(labelsOf(env.shop.records), live);

        // The server goes away: the list comes from the stored copy.
        for (const char* method : {"GET", "POST"}) env.server->on(method, "/api/v1/held-sales", FakeReply::close());
        env.server->on("DELETE", "/api/v1/held-sales/*", FakeReply::close());
        runTask(env.held->refresh());
        QCOMPARE(labelsOf(env.held->all()), live);
        QCOMPARE(env.held->count(), live.size());
        // A resumed sale is in the cart once, and not offered again.
        QCOMPARE(till.lines().size(), online.contains("resume D") ? 1 : 0);
        QCOMPARE(env.held->local().size(), 0);
        QVERIFY(offline.queue().isEmpty());
        QVERIFY(offline.rejected().isEmpty());
    }

    // A held sale deleted while the server is away: its deletion waits in
    // the offline queue, which hides the sale from the lists read
    // meanwhile. Once the deletion is sent, a list answered from the copy
    // stored before it (the link drops again, or the till starts again
    // offline) still holds the sale: it is not listed, so it cannot be
    // resumed and sold a second time. A list the server sends without it
    // ends what is kept of it.
    void deletedOfflineStaysGone_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("the link drops again") << false;
        QTest::newRow("a restart offline") << true;
    }
    void deletedOfflineStaysGone()
    {
        QFETCH(bool, restart);
        HeldFixture env;
        OfflineInUse inUse;
        core::Offline& offline = inUse.offline;
        env.deleteListedWhileAway(offline);
        runTask(env.held->refresh());
        QVERIFY(env.held->all().isEmpty());

        // The deletion goes; then the server is away again.
        env.heldBack();
        runTask(offline.flush());
        QVERIFY(offline.queue().isEmpty());
        QVERIFY(env.shop.records.isEmpty());
        env.heldAway();
        if (restart) env.held = std::make_unique<HeldSales>(env.store);
        runTask(env.held->refresh());
        QVERIFY(env.server->count("GET", "/api/v1/held-sales") >= 3);
        QVERIFY(env.held->all().isEmpty());
        QVERIFY(env.held->server().isEmpty());

        env.heldBack();
        runTask(env.held->refresh());
        QVERIFY(env.held->all().isEmpty());
        QVERIFY(env.held->deleted().isEmpty());
        QVERIFY(env.doc("held_deleted").toArray().isEmpty());
        QVERIFY(offline.rejected().isEmpty());
    }

    // A deletion sent from the offline queue that the server refuses keeps
    // the sale hidden while it may be sent again. Dismissed, the deletion is
    // dropped for good and the sale, which the server keeps, is listed again,
    // also from the stored list while the server is away. Sent again and
    // done, the sale stays gone, also in the stored list.
    void refusedDeletion_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("back");
        QTest::newRow("dismissed") << QStringLiteral("dismiss") << true;
        QTest::newRow("dismissed while away") << QStringLiteral("dismiss away") << true;
        QTest::newRow("sent again") << QStringLiteral("retry") << false;
    }
    void refusedDeletion()
    {
        QFETCH(QString, then);
        QFETCH(bool, back);
        HeldFixture env;
        OfflineInUse inUse;
        core::Offline& offline = inUse.offline;
        env.deleteListedWhileAway(offline);

        env.heldBack();
        env.server->on("DELETE", "/api/v1/held-sales/*", FakeReply::error(409, "The held sale is being paid"));
        runTask(offline.flush());
        QCOMPARE(offline.rejected().size(), 1);
        runTask(env.held->refresh());
        QVERIFY(env.held->all().isEmpty());
        const QString write = offline.rejected().first().value("id").toString();

        if (then == QLatin1String("retry")) {
            env.heldBack();
            runTask(offline.retryRejected(write));
            QTRY_VERIFY(env.shop.records.isEmpty());
            QTRY_VERIFY(offline.queue().isEmpty() && !offline.flushing());
        } else {
            if (then.endsWith(QLatin1String("away"))) env.heldAway();
            runTask(offline.dismissRejected(write));
        }
        QVERIFY(offline.rejected().isEmpty());
        const QStringList shown = back ? QStringList{"srv-1"} : QStringList{};
        QTRY_COMPARE(idsOf(env.held->all()), shown);
        runTask(env.held->refresh());
        QCOMPARE(idsOf(env.held->all()), shown);
        // From the list stored before.
        env.heldAway();
        runTask(env.held->refresh());
        QCOMPARE(idsOf(env.held->all()), shown);
        QCOMPARE(env.held->count(), shown.size());
    }

    // What is kept of a held sale deleted here belongs to the shop and the
    // till (its location) where it was deleted: the next cashier of that
    // till is not offered it again, while its deletion waits in the queue
    // of the one who deleted it (and a list of theirs without it does not
    // end what is kept). Another shop's or another location's lists show
    // their own sale of the same id, and a list of theirs without it does
    // not end what is kept, so the first user's stored list never offers
    // it again.
    void deletedBelongToTheirSession_data()
    {
        QTest::addColumn<QString>("org");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("hidden");  // the deletion holds for them too
        QTest::newRow("another shop") << QStringLiteral("o2") << QStringLiteral("u2") << QStringLiteral("L1") << false;
        QTest::newRow("another user") << QStringLiteral("o1") << QStringLiteral("u2") << QStringLiteral("L1") << true;
        QTest::newRow("another location") << QStringLiteral("o1") << QStringLiteral("u2") << QStringLiteral("L2") << false;
    }
    void deletedBelongToTheirSession()
    {
        QFETCH(QString, org);
        QFETCH(QString, user);
        QFETCH(QString, location);
        QFETCH(bool, hidden);
        HeldFixture env;
        OfflineInUse inUse;
        core::Offline& offline = inUse.offline;
        env.deleteListedWhileAway(offline);
        QJsonObject record = env.shop.records.first();  // still on the server
        record.insert("locationId", location);
        QVERIFY(env.held->deleted().contains("srv-1"));

        // The other session's list holds a sale of the same id.
        env.signIn(org, user, location);
        env.heldBack();
        QJsonArray theirs{record};
        env.server->on("GET", "/api/v1/held-sales", [&theirs](const RecordedRequest&) { return FakeReply::json(theirs); });
        runTask(env.held->refresh());
        QCOMPARE(idsOf(env.held->all()), hidden ? QStringList{} : QStringList{"srv-1"});
        QCOMPARE(env.held->deleted().contains("srv-1"), hidden);
        // Their list without it (read afresh, not from the copy just kept).
        theirs = QJsonArray();
        QVERIFY(runTask(core::Api::instance().fetchFresh("/held-sales", {{"locationId", location}})));
        runTask(env.held->refresh());
        QVERIFY(env.held->all().isEmpty());
        // The first user's deletion waits for them, and still counts here.
        QCOMPARE(offline.queue().size(), 1);
        QCOMPARE(env.shop.records.size(), 1);
        QCOMPARE(env.held->deleted().contains("srv-1"), hidden);
        // A copy of their list from before, read while the server is away.
        theirs = QJsonArray{record};
        QVERIFY(runTask(core::Api::instance().fetchFresh("/held-sales", {{"locationId", location}})));
        // The check of the copy read by the refresh before may store its
        // answer after this one: the copy kept is this list once it has.
        const QString kept = env.server->baseUrl() + "/held-sales?locationId=" + location;
        QTRY_VERIFY([&] {
            const std::optional<core::CachedAnswer> copy = runTask(offline.peek(kept));
            return copy && copy->body == QJsonValue(theirs);
        }());
        env.heldAway();
        runTask(env.held->refresh());
        QCOMPARE(idsOf(env.held->all()), hidden ? QStringList{} : QStringList{"srv-1"});

        // Back: the deletion goes, then the server is away again.
        env.signIn();
        env.heldBack();
        runTask(offline.flush());
        QVERIFY(env.shop.records.isEmpty());
        env.heldAway();
        runTask(env.held->refresh());
        QVERIFY(env.held->all().isEmpty());
        QVERIFY(env.held->deleted().contains("srv-1"));
    }

    // What an older version kept of deleted held sales, by shop and user,
    // holds for the whole till: no other cashier of it is offered the sale
    // again. A kept deletion without a shop holds everywhere; entries that
    // cannot be read are left out.
    void olderDeletedDocument_data()
    {
        QTest::addColumn<QJsonArray>("kept");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("hidden");
        const QJsonArray byUser{QJsonObject{{"id", "srv-1"}, {"locationId", "L1"}, {"orgId", "o1"}, {"userId", "u1"}}};
        QTest::newRow("by user: another cashier of the till") << byUser << "u2" << "L1" << true;
        QTest::newRow("by user: the same user elsewhere") << byUser << "u1" << "L2" << false;
        QTest::newRow("without shop and user") << QJsonArray{QJsonObject{{"id", "srv-1"}, {"locationId", "L1"}}} << "u2"
                                               << "L2" << true;
        QTest::newRow("unreadable entries")
            << QJsonArray{"srv-1", QJsonValue::Null, QJsonObject{{"locationId", "L1"}}, QJsonArray{"srv-1"}} << "u1" << "L1"
            << false;
    }
    void olderDeletedDocument()
    {
        QFETCH(QJsonArray, kept);
        QFETCH(QString, user);
        QFETCH(QString, location);
        QFETCH(bool, hidden);
        HeldFixture env;
        env.signIn("o1", user, location);
        env.putDoc("held_deleted", kept);
        env.putDoc("held_server", QJsonArray{QJsonObject{{"id", "srv-1"}, {"savedAt", "2024-05-01T11:00:00.000Z"}}});
        runTask(env.held->load());
        // The server still lists it (its deletion waits elsewhere).
        env.shop.records << QJsonObject{{"id", "srv-1"}, {"createdAt", "2024-05-01T11:00:00.000Z"}};
        runTask(env.held->refresh());
        QCOMPARE(idsOf(env.held->all()), hidden ? QStringList{} : QStringList{"srv-1"});
        QCOMPARE(env.held->deleted().contains("srv-1"), hidden);
    }

    // A held sale the server took is kept for use while the server is
    // away, also when no list was read after it went up (the stored copy
    // of the list is older), when the list read while it went up was asked
    // for before, and after a restart: it is listed and counted, and can
    // be resumed once. Resumed while the server answers, it is not kept.
    // A start finds the stored copy of the list newer than any write and
    // serves it while the link hangs: that copy, older than the upload, is
    // no list of the server's without it.
    void parkedOnlineKeptForOffline_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<QStringList>("offline");  // listed once the server is away
        QTest::newRow("the server away") << QString() << QStringList{"A", "B"};
        QTest::newRow("a list read while it went up") << QStringLiteral("read") << QStringList{"A", "B"};
        QTest::newRow("a restart offline") << QStringLiteral("restart") << QStringList{"A", "B"};
        QTest::newRow("a start with the link hanging") << QStringLiteral("start") << QStringList{"A", "B"};
        QTest::newRow("resumed before the server went away") << QStringLiteral("resume") << QStringList{"A"};
    }
    void parkedOnlineKeptForOffline()
    {
        QFETCH(QString, then);
        QFETCH(QStringList, offline);
        HeldFixture env;
        auto inUse = std::make_unique<OfflineInUse>();
        core::TillData tillData(env.store);
        env.heldBack();
        const auto entryOf = [&env](const QString& label) {
            for (const QJsonObject& e : env.held->all())
                if (e.value("label").toString() == label) return e;
            return QJsonObject();
        };
        const auto park = [&env](const QString& label) {
            Cart cart;
            env.fill(cart, 1);
            env.hold(cart, label);
            env.settle();
        };
        Cart till;  // the till's cart
        const auto resume = [&](const QString& label) {
            const QJsonObject entry = entryOf(label);
            QVERIFY(!entry.isEmpty());
            QCOMPARE(runTask(till::resumeHeld(till::HeldEnv{env.held.get(), env.store, &tillData}, &till, entry, entry)),
                     std::optional<int>(0));
            QTRY_VERIFY(!tillData.refreshing());
        };

        park("A");
        if (then == QLatin1String("read")) {
            // The list is asked for before B goes up and answered after.
            bool answered = false;
            env.server->on("GET", "/api/v1/held-sales", [&env, &answered](const RecordedRequest&) {
                QJsonArray rows;
                for (const QJsonObject& r : env.shop.records) rows.append(r);
                return FakeReply::json(rows).until([&answered] { return answered; });
            });
            auto reading = env.held->refresh();
            QVERIFY(QTest::qWaitFor([&] { return env.server->count("GET", "/api/v1/held-sales") == 1; }, KESTROVA_TRY_TIMEOUT));
            park("B");
            QCOMPARE(labelsOf(env.shop.records), (QStringList{"A", "B"}));
            answered = true;
            runTask(std::move(reading));
        } else {
            runTask(env.held->refresh());  // the stored copy of the list holds A
            QCOMPARE(labelsOf(env.held->all()), QStringList{"A"});
            park("B");
        }
        QCOMPARE(labelsOf(env.shop.records), (QStringList{"A", "B"}));
        QCOMPARE(labelsOf(env.held->all()), (QStringList{"A", "B"}));
        QVERIFY(env.held->local().isEmpty());
        if (then == QLatin1String("resume")) resume("B");

        if (then == QLatin1String("start")) {
            // As the program starts over the stored documents: a client that
            // has seen no write answered and takes the server as reachable,
            // while every held-sale request is taken and never answered.
            env.heldHanging();
            env.held.reset();
            inUse.reset();
            core::Api::instance().forgetLastWrite();
            inUse = std::make_unique<OfflineInUse>();
            QVERIFY(inUse->offline.reachable());
            env.held = std::make_unique<HeldSales>(env.store);
        } else {
            env.heldAway();
        }
        if (then == QLatin1String("restart")) env.held = std::make_unique<HeldSales>(env.store);
        runTask(env.held->refresh());
        QCOMPARE(labelsOf(env.held->all()), offline);
        QCOMPARE(env.held->count(), offline.size());
        runTask(env.held->refresh());  // and again
        QCOMPARE(labelsOf(env.held->all()), offline);

        // Resumed while the server is away: in the cart once, not offered again.
        if (then != QLatin1String("resume")) resume("B");
        QCOMPARE(till.lines().size(), 1);
        runTask(env.held->refresh());
        QCOMPARE(labelsOf(env.held->all()), QStringList{"A"});
        // Its deletion waits once its request went unanswered.
        if (then != QLatin1String("resume")) QTRY_COMPARE(inUse->offline.queue().size(), 1);
        env.heldBack();
        runTask(inUse->offline.flush());
        QCOMPARE(labelsOf(env.shop.records), QStringList{"A"});
        runTask(env.held->refresh());
        QCOMPARE(labelsOf(env.held->all()), QStringList{"A"});
        QVERIFY(inUse->offline.rejected().isEmpty());
    }

    // A sale parked here and sold by another till while this one started
    // over: the list kept from before is served first, and once its check
    // in the background got the server's list without the sale, the sale
    // is no longer offered (without waiting for the next refresh).
    void soldElsewhereAfterAStart_data()
    {
        QTest::addColumn<bool>("keptListHeldIt");  // else the kept list predates its upload
        QTest::newRow("the kept list held it: replaced") << true;
        QTest::newRow("the kept list lacked it: confirmed") << false;
    }
    void soldElsewhereAfterAStart()
    {
        QFETCH(bool, keptListHeldIt);
        HeldFixture env;
        auto inUse = std::make_unique<OfflineInUse>();
        env.heldBack();
        const auto park = [&env](const QString& label) {
            Cart cart;
            env.fill(cart, 1);
            env.hold(cart, label);
            env.settle();
        };
        // The list is read and stored (on disk, before the program ends).
        const auto readList = [&env] {
            runTask(env.held->refresh());
            QTRY_VERIFY(env.docExists("api_cache_index"));
        };
        park("B");
        if (!keptListHeldIt) readList();  // the stored list holds B only
        park("A");
        if (keptListHeldIt) readList();  // the stored list holds A and B
        QCOMPARE(labelsOf(env.held->all()), (QStringList{"A", "B"}));

        // The program starts over the stored documents.
        env.held.reset();
        inUse.reset();
        core::Api::instance().forgetLastWrite();
        inUse = std::make_unique<OfflineInUse>();
        env.held = std::make_unique<HeldSales>(env.store);
        // Another till sells A: the server no longer has it.
        env.shop.records.removeIf([](const QJsonObject& r) { return r.value("label").toString() == "A"; });
        const int reads = env.server->count("GET", "/api/v1/held-sales");

        runTask(env.held->refresh());
        QTRY_COMPARE(labelsOf(env.held->all()), QStringList{"B"});
        QVERIFY(env.server->count("GET", "/api/v1/held-sales") > reads);
        QCOMPARE(env.held->server().size(), 1);
        // Not offered again by later reads either.
        runTask(env.held->refresh());
        QCOMPARE(labelsOf(env.held->all()), QStringList{"B"});
        for (const RecordedRequest& r : env.server->requests()) QVERIFY(r.method != "DELETE");
    }

    // Signing out or switching the shop forgets the server copy only.
    void storeResetClearsServerCopy()
    {
        HeldFixture env;
        env.putDoc("held", QJsonArray{localEntry("a", "2024-05-01T10:00:00.000Z", "o1", "L1")});
        env.putDoc("held_server", QJsonArray{QJsonObject{{"id", "s1"}, {"savedAt", "2024-05-01T11:00:00.000Z"}}});
        runTask(env.held->load());
        QCOMPARE(env.held->count(), 2);
        runTask(env.store->clearCatalog());
        QVERIFY(env.held->server().isEmpty());
        QVERIFY(!env.docExists("held_server"));
        QCOMPARE(idsOf(env.held->local()), QStringList{"a"});
    }

    // Without a session nothing goes up; the first flush after sign-in sends it.
    void signedOutHoldWaits()
    {
        HeldFixture env;
        runTask(core::Session::instance().signOut());
        Cart cart;
        env.fill(cart, 1);
        env.hold(cart);
        env.settle();
        QCOMPARE(env.posts().size(), 0);
        QCOMPARE(env.held->local().size(), 1);
        env.signIn();
        runTask(env.held->refresh());
        QCOMPARE(env.posts().size(), 1);
        QVERIFY(env.held->local().isEmpty());
    }
};

// What the held-sale screens show of an entry.
class HeldTextsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { core::setUiLanguage(QStringLiteral("en")); }
    void cleanupTestCase() { core::setUiLanguage(QStringLiteral("ru")); }

    void rowTitle_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("withCustomer");
        QTest::newRow("label and customer") << QJsonObject{{"label", "Table 4"}, {"customer", QJsonObject{{"name", "Ann"}}}}
                                            << "Table 4" << "Table 4 · Ann";
        QTest::newRow("customer only") << QJsonObject{{"label", QJsonValue::Null}, {"customer", QJsonObject{{"name", "Ann"}}}}
                                       << "Ann" << "Ann";
        QTest::newRow("nothing") << QJsonObject{{"label", QJsonValue::Null}, {"customer", QJsonValue::Null}}
                                 << core::tr("fl_no_label") << core::tr("fl_no_label");
    }
    void rowTitle()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, title);
        QFETCH(QString, withCustomer);
        QCOMPARE(till::heldRowTitle(entry, false), title);
        QCOMPARE(till::heldRowTitle(entry, true), withCustomer);
    }

    // Unlabelled held sales are numbered over the whole list, newest highest.
    void numberedTitles()
    {
        const QJsonObject plain{{"label", QJsonValue::Null}};
        const QString prefix = core::tr("v3h_receipt_no");
        QCOMPARE(till::heldCardTitle(plain, 0, 3), prefix + "003");
        QCOMPARE(till::heldCardTitle(plain, 2, 3), prefix + "001");
        QCOMPARE(till::heldCardTitle(plain, 0, 1200), prefix + "1200");
        QCOMPARE(till::heldCardTitle(QJsonObject{{"label", "  Anna "}}, 0, 3), QStringLiteral("Anna"));
        QCOMPARE(till::heldCardTitle(QJsonObject{{"label", "   "}}, 1, 3), prefix + "002");
    }

    void search_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("match");
        QTest::newRow("empty") << "  " << true;
        QTest::newRow("title any case") << "receipt 7" << true;
        QTest::newRow("customer name") << "ANN" << true;
        QTest::newRow("customer phone") << "1122" << true;
        QTest::newRow("line name") << "tulip" << true;
        QTest::newRow("nothing") << "lily" << false;
    }
    void search()
    {
        QFETCH(QString, search);
        QFETCH(bool, match);
        const QJsonObject entry{{"customer", QJsonObject{{"name", "Ann"}, {"phone", "+998901122"}}},
                                {"lines", QJsonArray{QJsonObject{{"name", "Rose"}}, QJsonObject{{"name", "Tulip"}}}}};
        QCOMPARE(till::heldMatches(entry, QStringLiteral("Receipt 7"), search), match);
    }
};

KESTROVA_TEST(HeldSalesTest)
KESTROVA_TEST(HeldTextsTest)
#include "test_held_sales.moc"
