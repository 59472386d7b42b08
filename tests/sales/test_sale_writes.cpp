// The return, exchange and undo requests against the fake server over real
// HTTP: the bodies as the server receives them, one idempotency key for every
// try of one form (after an error answer, and through the offline queue,
// which sends a queued write once).

#include "test_registry.h"
#include "../core/offline_fixture.h"

#include "core/translations.h"
#include "core/ui_language.h"
#include "core/store.h"
#include "kit/detached.h"
#include "kit/pills.h"
#include "sales/return_dialogs.h"
#include "sales/sale_detail_screen.h"
#include "sales/sale_rules.h"
#include "sales/sales_screen.h"

#include <QPushButton>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

using namespace sales;
using testsupport::FakeReply;
using testsupport::RecordedRequest;

namespace {

QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

const char* kSale = R"({"id":"s-7","payments":[{"paymentMethodId":"pm-card","amount":150}],
    "items":[{"id":"i1","variantId":"v1","quantity":5,"total":48,"productName":"Rose"},
             {"id":"i2","variantId":"v2","quantity":3,"total":102,"productName":"Tulip"}],
    "returns":[{"items":[{"orderItemId":"i2","quantity":1}]},{"items":[{"orderItemId":"i2","quantity":2}]}]})";

core::ItemPtr item(const QString& variant, double price)
{
    return std::make_shared<core::Item>(core::Item{.variantId = variant, .name = variant, .price = price});
}

QList<QJsonObject> methods()
{
    return {obj(R"({"id":"pm-cash","name":"Cash"})"), obj(R"({"id":"pm-card","name":"Card"})")};
}

// A return, an exchange and an undo of the sale above, each filled in.
struct SaleForms {
    ReturnForm ret{obj(kSale), methods(), ReturnForm::Kind::dialog};
    ExchangeForm exchange{obj(kSale), methods()};
    UndoForm undo{obj(kSale)};
    SaleForms()
    {
        ret.setQty("i1", 1);
        exchange.setBack("i1", 1);
        exchange.add(item("v9", 20));
    }
    // The write of one form ("return", "exchange", "undo"): path, body, key.
    std::tuple<QString, QJsonObject, QString> write(const QString& form) const
    {
        if (form == "return") return {ret.path(), ret.body(), ret.clientId()};
        if (form == "exchange") return {exchange.path(), exchange.body(), exchange.clientId()};
        return {undo.path(), undo.body(), undo.clientId()};
    }
};

}  // namespace

class SaleWritesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { core::setUiLanguage(QStringLiteral("en")); }

    // A return answered with an error keeps its key: the second try is the
    // same write.
    void returnKeepsItsKeyAcrossTries()
    {
        offlinetest::Fixture fx;
        int calls = 0;
        fx.respond = [&calls](const RecordedRequest&) {
            return ++calls == 1 ? FakeReply::error(409, QStringLiteral("Busy, try again")) : FakeReply::json(QJsonObject{{"ok", true}}, 201);
        };
        ReturnForm form(obj(kSale), methods(), ReturnForm::Kind::dialog);
        form.setQty("i1", 2);
        form.setReason("wrong_item");
        const SaleWriteResult refused = fx.run(sendSaleWrite(form.path(), form.body(), form.clientId()));
        QCOMPARE(refused.outcome, SaleWriteResult::Outcome::failed);
        QCOMPARE(refused.error, QStringLiteral("Busy, try again"));
        QVERIFY(fx.run(sendSaleWrite(form.path(), form.body(), form.clientId())).applied());
        const QList<RecordedRequest> sent = fx.server.requests("POST", "/api/v1/sales/s-7/return");
        QCOMPARE(sent.size(), 2);
        // No total: the server computes the refund.
        const QJsonObject expected{{"reason", "wrong_item"},
                                   {"refundMethodId", "pm-card"},
                                   {"clientId", form.clientId()},
                                   {"items", QJsonArray{QJsonObject{{"orderItemId", "i1"}, {"variantId", "v1"}, {"quantity", 2}}}}};
        for (const RecordedRequest& r : sent) {
            QCOMPARE(r.json().toObject(), expected);
            QCOMPARE(QString::fromLatin1(r.header("Idempotency-Key")), form.clientId());
        }
    }

    // The key of a return, an exchange or an undo follows what it sends:
    // tried again as it was after an error answer (which the server may
    // have applied) it keeps its key; changed between the tries it is
    // another write and takes a new one, in the body and the header alike.
    void formKeyFollowsItsBody_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("edited");
        for (const char* form : {"return", "exchange", "undo"}) {
            QTest::addRow("%s tried again", form) << QString(form) << false;
            QTest::addRow("%s edited between tries", form) << QString(form) << true;
        }
    }
    void formKeyFollowsItsBody()
    {
        QFETCH(QString, form);
        QFETCH(bool, edited);
        offlinetest::Fixture fx;
        fx.respond = [](const RecordedRequest&) { return FakeReply::error(502, QStringLiteral("Bad gateway")); };
        SaleForms forms;
        const auto send = [&] {
            const auto [path, body, key] = forms.write(form);
            return fx.run(sendSaleWrite(path, body, key));
        };
        QCOMPARE(send().outcome, SaleWriteResult::Outcome::failed);
        if (edited) {
            forms.ret.setQty("i1", 2);
            forms.exchange.add(item("v9", 20));
            forms.undo.setQty("i2", 1);
        }
        QCOMPARE(send().outcome, SaleWriteResult::Outcome::failed);
        const QString path = form == "return" ? "/api/v1/sales/s-7/return"
                             : form == "exchange" ? "/api/v1/sales/s-7/exchange"
                                                  : "/api/v1/sales/s-7/undo-return";
        const QList<RecordedRequest> sent = fx.server.requests("POST", path);
        QCOMPARE(sent.size(), 2);
        for (const RecordedRequest& r : sent)
            QCOMPARE(r.json().toObject().value("clientId").toString(), QString::fromLatin1(r.header("Idempotency-Key")));
        QCOMPARE(sent.at(1).json().toObject() != sent.at(0).json().toObject(), edited);
        QCOMPARE(sent.at(1).header("Idempotency-Key") != sent.at(0).header("Idempotency-Key"), edited);
    }

    void exchange_data()
    {
        QTest::addColumn<int>("back");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("methodKey");
        QTest::newRow("customer pays") << 1 << 10.0 << "paymentMethodId";
        QTest::newRow("shop refunds") << 3 << 10.0 << "refundMethodId";
    }
    void exchange()
    {
        QFETCH(int, back);
        QFETCH(double, price);
        QFETCH(QString, methodKey);
        offlinetest::Fixture fx;
        fx.respond = [](const RecordedRequest&) { return FakeReply::json(QJsonObject{{"ok", true}}, 201); };
        ExchangeForm form(obj(kSale), methods());
        form.setBack("i1", back);
        form.add(item("v9", price));
        form.chooseMethod("pm-card");
        QVERIFY(fx.run(sendSaleWrite(form.path(), form.body(), form.clientId())).applied());
        const QList<RecordedRequest> sent = fx.server.requests("POST", "/api/v1/sales/s-7/exchange");
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = sent.first().json().toObject();
        QCOMPARE(body.value("returnItems").toArray(),
                 QJsonArray{QJsonObject({{"orderItemId", "i1"}, {"variantId", "v1"}, {"quantity", back}})});
        QCOMPARE(body.value("newItems").toArray(), QJsonArray{QJsonObject({{"variantId", "v9"}, {"quantity", 1}, {"unitPrice", price}})});
        QCOMPARE(body.value(methodKey).toString(), QStringLiteral("pm-card"));
        QCOMPARE(body.size(), 4);  // the two lists, one method and the client id
        QCOMPARE(body.value("clientId").toString(), form.clientId());
        QCOMPARE(QString::fromLatin1(sent.first().header("Idempotency-Key")), form.clientId());
    }

    // An item returned as 1 and then 2 is undone as 3.
    void undoOfOnePlusTwo()
    {
        offlinetest::Fixture fx;
        fx.respond = [](const RecordedRequest&) { return FakeReply::json(QJsonObject{{"ok", true}}, 201); };
        UndoForm form(obj(kSale));
        QVERIFY(fx.run(sendSaleWrite(form.path(), form.body(), form.clientId())).applied());
        const QList<RecordedRequest> sent = fx.server.requests("POST", "/api/v1/sales/s-7/undo-return");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().json().toObject(),
                 (QJsonObject{{"items", QJsonArray{QJsonObject{{"orderItemId", "i2"}, {"quantity", 3}}}}, {"clientId", form.clientId()}}));
        QCOMPARE(QString::fromLatin1(sent.first().header("Idempotency-Key")), form.clientId());
    }

    // Offline each write is queued with its form's key and, once the server
    // answers, sent once.
    void offlineQueuedWithKeyAndSentOnce()
    {
        offlinetest::Fixture fx;
        fx.run(fx.offline->load());
        fx.respond = [](const RecordedRequest&) { return FakeReply::json(QJsonObject{{"ok", true}}, 201); };
        fx.down = true;

        const SaleForms forms;
        const QList<std::tuple<QString, QJsonObject, QString>> writes{forms.write("return"), forms.write("exchange"),
                                                                     forms.write("undo")};
        // Queued is not done: the caller hears which it was.
        for (const auto& [path, body, key] : writes) QVERIFY(fx.run(sendSaleWrite(path, body, key)).queued());
        QCOMPARE(fx.offline->queue().size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(fx.offline->queue().at(i).value("id").toString(), std::get<2>(writes.at(i)));
            QCOMPARE(fx.offline->queue().at(i).value("body").toObject(), std::get<1>(writes.at(i)));
        }

        fx.up();
        fx.run(fx.offline->flush());
        fx.run(fx.offline->flush());
        QTRY_VERIFY(fx.offline->queue().isEmpty());
        for (const auto& [path, body, key] : writes) {
            const QList<RecordedRequest> sent = fx.server.requests("POST", "/api/v1" + path);
            QCOMPARE(sent.size(), 1);
            QCOMPARE(QString::fromLatin1(sent.first().header("Idempotency-Key")), key);
            QCOMPARE(sent.first().json().toObject(), body);
        }
    }

    // A return the queue took (no answer to the post) is not shown as done:
    // the sale is marked as waiting and offers no second return, exchange
    // or undo until the queue has sent it; then it loads again.
    void queuedReturnWaitsOnTheSale()
    {
        offlinetest::Fixture fx;
        fx.run(fx.offline->load());
        bool answering = false;
        int loads = 0;
        fx.respond = [&](const RecordedRequest& r) {
            if (r.method == "GET") {
                ++loads;
                return FakeReply::json(obj(kSale));
            }
            return answering ? FakeReply::json(QJsonObject{{"ok", true}}, 201) : FakeReply::close();
        };
        core::Store store;
        sales::SaleDetailScreen detail("s-7", &store);
        detail.resize(380, 700);
        QTRY_VERIFY(detail.sale().has_value());
        QVERIFY(!detail.writeWaiting());
        QCOMPARE(detail.menuValues(), (QStringList{"print", "return", "exchange", "undo"}));
        QVERIFY(detail.findChild<QPushButton*>("return"));

        ReturnForm form(obj(kSale), methods(), ReturnForm::Kind::dialog);
        form.setQty("i1", 1);
        QVERIFY(fx.run(sendSaleWrite(form.path(), form.body(), form.clientId())).queued());
        QTRY_VERIFY(detail.writeWaiting());
        QCOMPARE(detail.menuValues(), QStringList{"print"});
        QVERIFY(!detail.findChild<QPushButton*>("return"));
        QVERIFY(!detail.findChild<QPushButton*>("exchange"));
        QVERIFY(!detail.findChild<QPushButton*>("undo"));
        auto* mark = detail.findChild<kit::Pill*>("waiting");
        QVERIFY(mark);
        QCOMPARE(mark->text(), core::tr("queued"));
        // A second attempt opens nothing and queues nothing.
        fx.run(detail.startReturn());
        fx.run(detail.startUndo());
        QCOMPARE(fx.offline->queue().size(), 1);
        QVERIFY(detail.findChildren<QWidget*>("returnDialog").isEmpty());

        answering = true;
        const int loadsBefore = loads;
        fx.flushOut();
        QVERIFY(fx.offline->queue().isEmpty());
        QTRY_VERIFY(!detail.writeWaiting());
        QTRY_VERIFY(loads > loadsBefore);  // the sale as the server now holds it
        QTRY_VERIFY(detail.findChild<QPushButton*>("return"));
        // Every attempt, the queue's included, was the one return.
        const QList<RecordedRequest> sent = fx.server.requests("POST", "/api/v1/sales/s-7/return");
        QVERIFY(sent.size() >= 2);
        for (const RecordedRequest& r : sent) QCOMPARE(QString::fromLatin1(r.header("Idempotency-Key")), form.clientId());
        QVERIFY(fx.server.requests("POST", "/api/v1/sales/s-7/undo-return").isEmpty());
    }

    // A detail opened (or reset after its action) while its return waits
    // loads the sale as it was; the queue sends the return meanwhile. That
    // older answer, held by the server until after the send, is dropped:
    // the detail shows the sale as the server now holds it, offers no
    // second return or exchange, and tells it (the sales list's row).
    void sentWriteReloadsTheLoadingDetail_data()
    {
        QTest::addColumn<bool>("afterAction");
        QTest::newRow("on opening") << false;
        QTest::newRow("after the action") << true;
    }
    void sentWriteReloadsTheLoadingDetail()
    {
        QFETCH(bool, afterAction);
        offlinetest::Fixture fx;
        fx.run(fx.offline->load());
        QJsonObject returned = obj(kSale);
        returned.insert("status", "returned");
        returned.insert("returns", QJsonArray{QJsonObject{{"items", QJsonArray{QJsonObject{{"orderItemId", "i1"}, {"quantity", 5}}}}},
                                              QJsonObject{{"items", QJsonArray{QJsonObject{{"orderItemId", "i2"}, {"quantity", 3}}}}}});
        bool applied = false;   // the server holds the return
        bool holding = false;   // a sale read asked now waits
        bool released = false;  // the reads held are answered
        bool sending = false;   // the return goes through
        // The reads of the sale the client has taken in: counted two turns
        // of the event loop after the reply ends, once the client's own
        // wake-up (queued when it ends) has run.
        int readsTaken = 0;
        QObject counting;
        auto* network = core::Api::instance().findChild<QNetworkAccessManager*>();
        QVERIFY(network);
        connect(network, &QNetworkAccessManager::finished, &counting, [&](QNetworkReply* reply) {
            if (reply->operation() != QNetworkAccessManager::GetOperation || !reply->url().path().endsWith("/sales/s-7")) return;
            QMetaObject::invokeMethod(&counting, [&] {
                QMetaObject::invokeMethod(&counting, [&] { ++readsTaken; }, Qt::QueuedConnection);
            }, Qt::QueuedConnection);
        });
        fx.respond = [&](const RecordedRequest& r) {
            if (r.method == "GET") {
                FakeReply reply = FakeReply::json(applied ? returned : obj(kSale));
                // The sale before the return comes after the sale after it.
                if (holding) reply.until([&released] { return released; });
                return reply;
            }
            if (!sending) return FakeReply::close();
            applied = true;
            return FakeReply::json(QJsonObject{{"ok", true}}, 201);
        };
        core::Store store;
        std::unique_ptr<SaleDetailScreen> detail;
        if (afterAction) {
            detail = std::make_unique<SaleDetailScreen>("s-7", &store);
            detail->resize(380, 700);
            detail->show();
            QTRY_VERIFY(detail->sale().has_value());
        }
        ReturnForm form(obj(kSale), methods(), ReturnForm::Kind::dialog);
        form.setQty("i1", 5);
        QVERIFY(fx.run(sendSaleWrite(form.path(), form.body(), form.clientId())).queued());
        holding = true;
        const int asked = fx.server.requests("GET", "/api/v1/sales/s-7").size();
        if (!afterAction) {
            detail = std::make_unique<SaleDetailScreen>("s-7", &store);
            detail->resize(380, 700);
            detail->show();
        } else {
            // The detail loads again, as after its return dialog closed.
            kit::detach(detail.get(), detail->load());
        }
        QSignalSpy told(detail.get(), &SaleDetailScreen::saleChanged);
        QTRY_VERIFY(fx.server.requests("GET", "/api/v1/sales/s-7").size() > asked);  // asked, held
        QVERIFY(detail->writeWaiting());

        holding = false;
        sending = true;
        fx.flushOut();
        QVERIFY(fx.offline->queue().isEmpty());
        QTRY_VERIFY(!detail->writeWaiting());
        QTRY_VERIFY(!told.isEmpty());
        QCOMPARE(told.last().first().toJsonObject().value("status").toString(), QString("returned"));
        QCOMPARE(detail->sale()->value("status").toString(), QString("returned"));
        // The held answer of the sale before the return lands now, and
        // changes nothing.
        released = true;
        QTRY_COMPARE(readsTaken, int(fx.server.requests("GET", "/api/v1/sales/s-7").size()));
        QCOMPARE(detail->sale()->value("status").toString(), QString("returned"));
        QVERIFY(!detail->findChild<QPushButton*>("return"));
        QVERIFY(!detail->findChild<QPushButton*>("exchange"));
        QVERIFY(!detail->menuValues().contains("return"));
        QVERIFY(!detail->menuValues().contains("exchange"));
    }

    // A return the queue sends while no detail shows its sale: the sales
    // list's row loads the sale again and shows its new status.
    void sentWriteReloadsTheListRow()
    {
        offlinetest::Fixture fx;
        fx.run(fx.offline->load());
        QJsonObject sold = obj(kSale);
        sold.insert("status", "completed");
        QJsonObject returned = obj(kSale);
        returned.insert("status", "returned");
        bool applied = false;
        fx.respond = [&](const RecordedRequest& r) {
            if (r.method == "GET" && r.path.endsWith("/sales"))
                return FakeReply::json(QJsonObject{{"data", QJsonArray{applied ? returned : sold}}});
            if (r.method == "GET") return FakeReply::json(applied ? returned : sold);
            applied = true;
            return FakeReply::json(QJsonObject{{"ok", true}}, 201);
        };
        core::Store store;
        SalesScreen screen(&store);
        screen.resize(420, 700);
        screen.show();
        QTRY_VERIFY(screen.sales().has_value() && screen.sales()->size() == 1);
        QCOMPARE(screen.sales()->first().value("status").toString(), QString("completed"));

        fx.down = true;
        ReturnForm form(obj(kSale), methods(), ReturnForm::Kind::dialog);
        form.setQty("i1", 1);
        QVERIFY(fx.run(sendSaleWrite(form.path(), form.body(), form.clientId())).queued());
        fx.up();
        fx.flushOut();
        QVERIFY(fx.offline->queue().isEmpty());
        QTRY_COMPARE(screen.sales()->first().value("status").toString(), QString("returned"));
    }

    // No answer and no queue (a path the queue refuses is not one of these):
    // the error answer's text, or the fallback when nothing came.
    void errorTexts()
    {
        offlinetest::Fixture fx;
        fx.respond = [](const RecordedRequest&) { return FakeReply::error(400, QStringLiteral("Too many units")); };
        const SaleWriteResult refused = fx.run(sendSaleWrite("/sales/x/return", QJsonObject{}, "k1"));
        QCOMPARE(refused.outcome, SaleWriteResult::Outcome::failed);
        QCOMPARE(refused.error, QStringLiteral("Too many units"));
        core::installOfflineHooks(nullptr);  // nothing queues: no answer is an error
        fx.down = true;
        const SaleWriteResult unanswered = fx.run(sendSaleWrite("/sales/x/return", QJsonObject{}, "k2"));
        QCOMPARE(unanswered.outcome, SaleWriteResult::Outcome::failed);
        QCOMPARE(unanswered.error, core::tr("return_needs_network"));
        core::installOfflineHooks(fx.offline.get());
    }
};

KESTROVA_TEST(SaleWritesTest)
#include "test_sale_writes.moc"
