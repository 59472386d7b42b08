// The payment sheet: its rules over the parts (opening, method taps, the
// loyalty cap and the trimming of the other parts, the keypad, quick cash,
// readiness and the result), the sheet driven from the keyboard, and its
// pictures as a dialog and as a page in Russian and Arabic.

#include "test_registry.h"
#include "shell_fixture.h"
#include "../sales/demo_shop_env.h"

#include "core/formatting.h"
#include "core/session.h"
#include "kit/button.h"
#include "kit/confirm_dialog.h"
#include "kit/toast.h"
#include "till/payment_model.h"
#include "till/payment_sheet.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

using till::PaymentModel;

namespace {

QString text(const char* key) { return core::tr(QString::fromLatin1(key)); }

QList<QJsonObject> methods(const QStringList& types)
{
    QList<QJsonObject> out;
    for (const QString& type : types)
        out << QJsonObject{{"id", "pm-" + type}, {"name", type.at(0).toUpper() + type.mid(1)}, {"type", type}};
    return out;
}

const QStringList kAll{"cash", "card", "qr", "loyalty"};

// The parts as "type:value" (and "/received" when cash was typed).
QString partsOf(const PaymentModel& m)
{
    QStringList out;
    for (const till::PayPart& p : m.parts()) {
        QString s = p.type() + ":" + QString::number(p.value());
        if (p.receivedValue() > 0) s += "/" + QString::number(p.receivedValue());
        out << s;
    }
    return out.join(' ');
}

QString grouped(qint64 v) { return core::groupDigits(double(v)); }

int methodIndex(const PaymentModel& m, const QString& type)
{
    for (int i = 0; i < m.methods().size(); ++i)
        if (m.methods().at(i).value("type").toString() == type) return i;
    return -1;
}

void tap(PaymentModel& m, const QString& type) { m.tapMethod(m.methods().at(methodIndex(m, type))); }

}  // namespace

class PaymentTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }

    void quickCash_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QList<qint64>>("sums");
        QTest::newRow("37 500") << qint64(37500) << QList<qint64>{37500, 38000, 40000, 50000, 100000};
        QTest::newRow("1000") << qint64(1000) << QList<qint64>{1000, 5000, 10000, 50000, 100000};
        QTest::newRow("12") << qint64(12) << QList<qint64>{12, 1000, 5000, 10000, 50000};
        QTest::newRow("round million") << qint64(1000000) << QList<qint64>{1000000};
        QTest::newRow("999 999") << qint64(999999) << QList<qint64>{999999, 1000000};
        QTest::newRow("0") << qint64(0) << QList<qint64>{};
    }
    void quickCash()
    {
        QFETCH(qint64, amount);
        QFETCH(QList<qint64>, sums);
        QCOMPARE(PaymentModel::quickCash(amount), sums);
    }

    // The first part: the preferred type, else cash, else the first that is
    // not loyalty; none when only loyalty is active.
    void opening_data()
    {
        QTest::addColumn<QStringList>("active");
        QTest::addColumn<QString>("prefer");  // empty: none
        QTest::addColumn<qint64>("due");
        QTest::addColumn<QString>("parts");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("no preference: cash") << kAll << "" << qint64(500) << "cash:500" << true << QStringList{"cash", "card", "qr", "loyalty"};
        QTest::newRow("prefer card") << kAll << "card" << qint64(500) << "card:500" << true << QStringList{"cash", "card", "qr", "loyalty"};
        QTest::newRow("prefer qr without qr: cash") << QStringList{"loyalty", "card", "cash"} << "qr" << qint64(500) << "cash:500" << true
                                                    << QStringList{"card", "cash", "loyalty"};
        QTest::newRow("no cash: the first other") << QStringList{"loyalty", "transfer", "card"} << "" << qint64(500) << "transfer:500"
                                                  << true << QStringList{"transfer", "card", "loyalty"};
        QTest::newRow("loyalty only") << QStringList{"loyalty"} << "" << qint64(500) << "" << false << QStringList{"loyalty"};
        QTest::newRow("loyalty only, nothing due") << QStringList{"loyalty"} << "" << qint64(0) << "" << true << QStringList{"loyalty"};
        QTest::newRow("nothing due") << kAll << "" << qint64(0) << "cash:0" << true << QStringList{"cash", "card", "qr", "loyalty"};
    }
    void opening()
    {
        QFETCH(QStringList, active);
        QFETCH(QString, prefer);
        QFETCH(qint64, due);
        QFETCH(QString, parts);
        QFETCH(bool, ready);
        QFETCH(QStringList, order);
        const PaymentModel m(due, methods(active), prefer.isEmpty() ? std::nullopt : std::optional<QString>(prefer), 0, std::nullopt);
        QCOMPARE(partsOf(m), parts);
        QCOMPARE(m.ready(), ready);
        QStringList types;
        for (const QJsonObject& method : m.methods()) types << method.value("type").toString();
        QCOMPARE(types, order);
        if (due == 0) QCOMPARE(m.result(), QJsonArray());
        if (m.parts().isEmpty()) QCOMPARE(m.left(), due);
        // A new part's amount is empty when the amount is 0.
        if (due == 0 && !m.parts().isEmpty()) QCOMPARE(m.parts().first().amount, QString());
    }

    void tiles()
    {
        PaymentModel m(37500, methods(kAll), std::nullopt, 0, std::nullopt);
        // The tile of the only part changes nothing.
        tap(m, "cash");
        QCOMPARE(partsOf(m), "cash:37500");
        // Another tile while one part covers everything moves it all.
        tap(m, "card");
        QCOMPARE(partsOf(m), "card:37500");
        // A part for what is left, then its tile removes it again.
        m.setAmountText(0, "30 000");
        QCOMPARE(m.left(), qint64(7500));
        tap(m, "cash");
        QCOMPARE(partsOf(m), "card:30000 cash:7500");
        QCOMPARE(m.target(), (PaymentModel::Target{1, true}));
        tap(m, "cash");
        QCOMPARE(partsOf(m), "card:30000");
        QCOMPARE(m.target(), (PaymentModel::Target{0, false}));
        // Nothing left: a new part starts empty.
        m.setAmountText(0, "37 500");
        tap(m, "qr");
        QCOMPARE(partsOf(m), "qr:37500");
        m.setAmountText(0, "40 000");
        tap(m, "card");
        QCOMPARE(partsOf(m), "qr:40000 card:0");
        QCOMPARE(m.parts().last().amount, QString());
        QVERIFY(!m.ready());
        QCOMPARE(m.left(), qint64(-2500));
    }

    // Loyalty added with its cap: the other parts give way, largest first,
    // and those left at 0 go.
    void loyaltyTrims_data()
    {
        QTest::addColumn<qint64>("cash");
        QTest::addColumn<qint64>("card");
        QTest::addColumn<double>("cap");
        QTest::addColumn<QString>("parts");
        QTest::newRow("cap 50 000") << qint64(60000) << qint64(40000) << 50000.0 << "cash:10000 card:40000 loyalty:50000";
        QTest::newRow("cap 70 000") << qint64(60000) << qint64(40000) << 70000.0 << "card:30000 loyalty:70000";
        QTest::newRow("equal parts keep their order") << qint64(50000) << qint64(50000) << 30000.0 << "cash:20000 card:50000 loyalty:30000";
        QTest::newRow("cap 0: nothing changes") << qint64(60000) << qint64(40000) << 0.0 << "cash:60000 card:40000 loyalty:0";
        QTest::newRow("cap covers all") << qint64(60000) << qint64(40000) << 100000.0 << "loyalty:100000";
    }
    void loyaltyTrims()
    {
        QFETCH(qint64, cash);
        QFETCH(qint64, card);
        QFETCH(double, cap);
        QFETCH(QString, parts);
        PaymentModel m(100000, methods(kAll), std::nullopt, cap, 80000.0);
        m.setAmountText(0, grouped(cash));
        tap(m, "card");
        QCOMPARE(partsOf(m), QString("cash:%1 card:%2").arg(cash).arg(card));
        tap(m, "loyalty");
        QCOMPARE(partsOf(m), parts);
        QCOMPARE(m.target(), (PaymentModel::Target{int(m.parts().size()) - 1, false}));
        QCOMPARE(m.ready(), true);
    }

    // A loyalty part never holds more than the cap, typed or keyed.
    void loyaltyCap()
    {
        PaymentModel m(100000, methods(kAll), QStringLiteral("card"), 5000, 12000.0);
        tap(m, "loyalty");
        QCOMPARE(partsOf(m), "card:95000 loyalty:5000");
        m.setAmountText(1, "9 000");
        QCOMPARE(m.parts().at(1).amount, grouped(5000));
        m.key("back");
        QCOMPARE(m.parts().at(1).value(), qint64(500));
        m.key("7");
        QCOMPARE(m.parts().at(1).amount, grouped(5000));
        // A cap from a bad record is held at the business's largest amount.
        PaymentModel huge(100, methods(kAll), QStringLiteral("card"), 1e300, std::nullopt);
        tap(huge, "loyalty");
        QCOMPARE(huge.parts().last().value(), qint64(core::kMaxMoney));
        QCOMPARE(huge.paid(), qint64(core::kMaxMoney));
        // A cap of 0 leaves the loyalty amount empty.
        PaymentModel none(100, methods(kAll), std::nullopt, 0, std::nullopt);
        tap(none, "loyalty");
        none.setAmountText(1, "30");
        QCOMPARE(none.parts().at(1).amount, QString());
    }

    void keypad_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("digits");  // the field's digits afterwards
        QTest::newRow("digits") << "" << QStringList{"1", "2", "0", "0", "0"} << "12000";
        QTest::newRow("00 on empty gives 0") << "" << QStringList{"00"} << "0";
        QTest::newRow("leading zero dropped") << "" << QStringList{"0", "5"} << "5";
        QTest::newRow("back") << "12345" << QStringList{"back"} << "1234";
        QTest::newRow("back on empty") << "" << QStringList{"back"} << "";
        QTest::newRow("back to empty") << "7" << QStringList{"back"} << "";
        QTest::newRow("clear") << "12345" << QStringList{"clear"} << "";
        QTest::newRow("thirteenth digit ignored") << "123456789012" << QStringList{"3"} << "123456789012";
        QTest::newRow("00 refused at 11 digits") << "12345678901" << QStringList{"00"} << "12345678901";
        QTest::newRow("00 to 12 digits") << "1234567890" << QStringList{"00"} << "123456789000";
    }
    void keypad()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, keys);
        QFETCH(QString, digits);
        PaymentModel m(100, methods(kAll), QStringLiteral("card"), 0, std::nullopt);
        m.setAmountText(0, start.isEmpty() ? QString() : grouped(start.toLongLong()));
        for (const QString& k : keys) m.key(k);
        QCOMPARE(m.parts().at(0).amount, digits.isEmpty() ? QString() : grouped(digits.toLongLong()));
        // Without a target the keys do nothing.
        PaymentModel empty(100, methods({"loyalty"}), std::nullopt, 0, std::nullopt);
        empty.key("5");
        QVERIFY(empty.parts().isEmpty());
    }

    // One cash part: received above the amount is tendered, at or below is
    // not; amounts above the due are not ready.
    void result_data()
    {
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("change");
        QTest::newRow("40 000 for 37 500") << "40 000" << R"([{"amount":37500,"paymentMethodId":"pm-cash","tenderedAmount":40000}])"
                                           << qint64(2500);
        QTest::newRow("exact") << "37 500" << R"([{"amount":37500,"paymentMethodId":"pm-cash"}])" << qint64(0);
        QTest::newRow("below") << "30 000" << R"([{"amount":37500,"paymentMethodId":"pm-cash"}])" << qint64(0);
        QTest::newRow("none") << "" << R"([{"amount":37500,"paymentMethodId":"pm-cash"}])" << qint64(0);
    }
    void result()
    {
        QFETCH(QString, received);
        QFETCH(QString, json);
        QFETCH(qint64, change);
        PaymentModel m(37500, methods(kAll), std::nullopt, 0, std::nullopt);
        m.setReceivedText(0, received);
        QVERIFY(m.ready());
        QCOMPARE(m.result(), QJsonDocument::fromJson(json.toUtf8()).array());
        QCOMPARE(m.change(0), change);
    }

    void quickSum()
    {
        PaymentModel m(37500, methods(kAll), std::nullopt, 0, std::nullopt);
        m.setTarget(PaymentModel::Target{});
        m.quick(0, 40000);
        QCOMPARE(m.parts().at(0).received, grouped(40000));
        QCOMPARE(m.target(), (PaymentModel::Target{0, true}));
        QCOMPARE(m.change(0), qint64(2500));
    }

    // The sheet itself, from the keyboard alone: digits into the received
    // field, Backspace, Enter only when ready, Escape dismisses.
    void keyboard()
    {
        salestest::DemoShopEnv env;
        std::optional<std::optional<QJsonArray>> answer;
        auto run = [&]() -> QCoro::Task<> {
            auto shown = till::PaymentSheet::show(&env.window, 37500, std::nullopt, 0, std::nullopt, env.store);
            answer = co_await std::move(shown);
        };
        env.window.resize(1280, 800);
        env.window.show();
        auto task = run();
        auto* sheet = env.dialog<till::PaymentSheet>();
        QTRY_VERIFY((sheet = env.dialog<till::PaymentSheet>()));
        QVERIFY(sheet->wide());
        QCOMPARE(sheet->model().parts().first().type(), QStringLiteral("cash"));
        QVERIFY(sheet->keypadShown());
        QTest::keyClicks(sheet, "4000");
        QTest::keyClick(sheet, Qt::Key_Backspace);
        QTest::keyClicks(sheet, "00");
        QCOMPARE(sheet->receivedField(0)->text(), grouped(40000));
        QCOMPARE(sheet->changeLabel()->text(), core::formatMoney(2500, core::Session::instance().currency()));
        // The card tile takes the whole amount over, shown selected: typed
        // digits replace it, then go on its end; an overpaid amount and a
        // short one leave Enter doing nothing until it is right again.
        sheet->tapMethod(methodIndex(sheet->model(), "card"));
        QCOMPARE(partsOf(sheet->model()), "card:37500");
        QVERIFY(!sheet->receivedField(0));
        QCOMPARE(sheet->model().target(), (PaymentModel::Target{0, false}));
        QCOMPARE(sheet->amountField(0)->selectedText(), grouped(37500));
        QTest::keyClicks(sheet, "3750");
        QCOMPARE(partsOf(sheet->model()), "card:3750");
        QVERIFY(!sheet->amountField(0)->hasSelectedText());
        QTest::keyClick(sheet, Qt::Key_Return);
        QTest::qWait(50);
        QVERIFY(!answer);
        QTest::keyClicks(sheet, "05");
        QCOMPARE(partsOf(sheet->model()), "card:375005");
        QVERIFY(!sheet->model().ready());
        QCOMPARE(sheet->primaryButton()->text(), text("v3_accept_payment"));
        QTest::keyClick(sheet, Qt::Key_Return);
        QTest::qWait(50);
        QVERIFY(!answer);
        QTest::keyClick(sheet, Qt::Key_Backspace);
        QVERIFY(sheet->model().ready());
        QTest::keyClick(sheet, Qt::Key_Enter);
        QTRY_VERIFY(answer.has_value());
        QVERIFY(answer->has_value());
        QCOMPARE(**answer, QJsonDocument::fromJson(R"([{"amount":37500,"paymentMethodId":"pm-card"}])").array());

        // Escape gives nothing.
        answer.reset();
        auto again = run();
        QTRY_VERIFY((sheet = env.dialog<till::PaymentSheet>()));
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!answer->has_value());
    }

    // The keys keep reaching the sheet however its part was chosen: a click
    // on a method's tile (the sheet is rebuilt under the click), the till's
    // key for a method, or Tab to another part's field after a click. Keys go
    // where the window sends them: its focus widget, else the window itself.
    void keysAfterChoosingMethod_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("key");
        for (const char* chosen : {"click", "preferred key", "Tab"})
            for (const char* key : {"digit", "Backspace", "Enter"})
                QTest::addRow("%s, %s", chosen, key) << QString::fromLatin1(chosen) << QString::fromLatin1(key);
    }
    void keysAfterChoosingMethod()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, key);
        salestest::DemoShopEnv env;
        QVERIFY(env.showActive());
        const auto keyTarget = [&env]() -> QWidget* {
            QWidget* focused = QApplication::focusWidget();
            return focused ? focused : &env.window;
        };
        // A click on a tile, and the rebuilt sheet's old list gone.
        const auto clickTile = [](till::PaymentSheet* sheet, const QString& type) {
            QPushButton* tile = sheet->methodTiles().value(methodIndex(sheet->model(), type));
            QVERIFY(tile);
            QTest::mouseClick(tile, Qt::LeftButton);
            QTRY_COMPARE(sheet->findChildren<QScrollArea*>().size(), qsizetype(1));
        };
        std::optional<std::optional<QJsonArray>> answer;
        const std::optional<QString> prefer = chosen == "click" ? std::nullopt : std::optional<QString>("card");
        auto run = [&]() -> QCoro::Task<> {
            auto shown = till::PaymentSheet::show(&env.window, 37500, prefer, 0, std::nullopt, env.store);
            answer = co_await std::move(shown);
        };
        auto task = run();
        till::PaymentSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = env.dialog<till::PaymentSheet>()));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(sheet));
        QByteArray paid = R"([{"amount":37500,"paymentMethodId":"pm-card"}])";
        if (chosen == "click") {
            clickTile(sheet, "card");
        } else if (chosen == "Tab") {
            // Card 3 750 typed over the whole amount and cash for the rest;
            // Tab from the cash handed over goes round to the card's amount.
            QTest::keyClicks(keyTarget(), "3750");
            clickTile(sheet, "cash");
            QCOMPARE(partsOf(sheet->model()), "card:3750 cash:33750");
            QTest::keyClick(keyTarget(), Qt::Key_Tab);
            paid = R"([{"amount":3750,"paymentMethodId":"pm-card"},{"amount":33750,"paymentMethodId":"pm-cash"}])";
        }
        QCOMPARE(sheet->model().target(), (PaymentModel::Target{0, false}));
        QCOMPARE(sheet->model().parts().first().type(), QStringLiteral("card"));
        // The chosen amount shows selected: a digit replaces it, Backspace
        // empties it, and the amount typed again is taken as typed.
        const qint64 amount = sheet->model().parts().first().value();
        QCOMPARE(sheet->amountField(0)->selectedText(), grouped(amount));
        if (key == "digit") {
            QTest::keyClick(keyTarget(), Qt::Key_5);
            QCOMPARE(sheet->amountField(0)->text(), QStringLiteral("5"));
            QTest::keyClick(keyTarget(), Qt::Key_Backspace);
            QTest::keyClicks(keyTarget(), QString::number(amount));
        } else if (key == "Backspace") {
            QTest::keyClick(keyTarget(), Qt::Key_Backspace);
            QCOMPARE(sheet->amountField(0)->text(), QString());
            QTest::keyClicks(keyTarget(), QString::number(amount));
        }
        QCOMPARE(sheet->amountField(0)->text(), grouped(amount));
        // Enter may close the sheet: its release would reach a widget gone.
        QTest::keyPress(keyTarget(), Qt::Key_Return, Qt::NoModifier, 80);
        QTRY_VERIFY(answer.has_value());
        QVERIFY(answer->has_value());
        QCOMPARE(**answer, QJsonDocument::fromJson(paid).array());
    }

    // Keys as the window dispatches them (to the focused widget): a
    // scanner's code typed into the open sheet (digits faster than anyone
    // types, then Enter) is taken back with a notice and never pays; the
    // same number of digits typed by a person is an amount; cash handed over
    // far beyond the sale is asked about before it is accepted.
    void scannerAndOutsizedCash_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("delay");     // ms before each key
        QTest::addColumn<QString>("outcome");  // "ignored", "paid", "asked"
        QTest::newRow("scanner code") << "4006381333931" << 0 << "ignored";
        QTest::newRow("typed by a person") << "100000" << 80 << "paid";
        QTest::newRow("far beyond the sale") << "9000000" << 80 << "asked";
    }
    void scannerAndOutsizedCash()
    {
        QFETCH(QString, keys);
        QFETCH(int, delay);
        QFETCH(QString, outcome);
        salestest::DemoShopEnv env;
        std::optional<std::optional<QJsonArray>> answer;
        auto run = [&]() -> QCoro::Task<> {
            auto shown = till::PaymentSheet::show(&env.window, 37500, std::nullopt, 0, std::nullopt, env.store);
            answer = co_await std::move(shown);
        };
        QVERIFY(env.showActive());
        auto task = run();
        till::PaymentSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = env.dialog<till::PaymentSheet>()));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(sheet));
        QTest::keyClicks(QApplication::focusWidget(), keys, Qt::NoModifier, delay);
        // Enter may close the sheet: its release would reach a widget gone.
        QTest::keyPress(QApplication::focusWidget(), Qt::Key_Return, Qt::NoModifier, delay);
        QTest::qWait(100);
        if (outcome == "ignored") {
            QVERIFY(!answer);
            QCOMPARE(sheet->receivedField(0)->text(), QString());
            QCOMPARE(sheet->model().parts().first().receivedValue(), qint64(0));
            kit::ToastBar* bar = kit::currentToast(&env.window);
            QVERIFY(bar);
            QCOMPARE(bar->text(), text("till_scan_ignored"));
            // The sheet still takes a real payment.
            QTest::keyPress(QApplication::focusWidget(), Qt::Key_Return, Qt::NoModifier, 80);
            QTRY_VERIFY(answer.has_value());
            QCOMPARE(**answer, QJsonDocument::fromJson(R"([{"amount":37500,"paymentMethodId":"pm-cash"}])").array());
            return;
        }
        if (outcome == "paid") {
            QTRY_VERIFY(answer.has_value());
            QCOMPARE((**answer).first().toObject().value("tenderedAmount").toDouble(), keys.toDouble());
            return;
        }
        kit::ConfirmDialog* ask = nullptr;
        QTRY_VERIFY((ask = env.dialog<kit::ConfirmDialog>()));
        QVERIFY(!answer);
        QVERIFY(ask->messageLabel()->text().contains(core::formatMoney(9000000, core::Session::instance().currency())));
        ask->cancelButton()->click();
        QTRY_VERIFY(!env.dialog<kit::ConfirmDialog>());
        QVERIFY(!answer);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(sheet));
        QTest::keyPress(QApplication::focusWidget(), Qt::Key_Return, Qt::NoModifier, 80);
        QTRY_VERIFY((ask = env.dialog<kit::ConfirmDialog>()));
        ask->confirmButton()->click();
        QTRY_VERIFY(answer.has_value());
        QCOMPARE((**answer).first().toObject().value("tenderedAmount").toDouble(), 9000000.0);
    }

    // Which cash amounts are asked about: more than 100 times the due and
    // above the largest quick sum shown.
    void outsizedCash_data()
    {
        QTest::addColumn<qint64>("due");
        QTest::addColumn<QString>("received");
        QTest::addColumn<bool>("asked");
        QTest::newRow("a large note for a small sale") << qint64(12) << "5000" << false;      // quick sums 12, 1000, 5000
        QTest::newRow("above every quick sum") << qint64(12) << "5001" << true;
        QTest::newRow("100 times the due, not more") << qint64(37500) << "3750000" << false;
        QTest::newRow("more than 100 times the due") << qint64(37500) << "3750001" << true;
        QTest::newRow("nothing due") << qint64(0) << "" << false;
    }
    void outsizedCash()
    {
        QFETCH(qint64, due);
        QFETCH(QString, received);
        QFETCH(bool, asked);
        PaymentModel m(due, methods(kAll), QStringLiteral("cash"), 0, std::nullopt);
        if (m.cashIndex() >= 0) m.setReceivedText(m.cashIndex(), received);
        QCOMPARE(m.outsizedCash() >= 0, asked);
    }

    // What is taken for a scanner: at least six digits, each within 50 ms
    // of the one before, and Enter within 50 ms of the last.
    void scanBurst_data()
    {
        QTest::addColumn<QList<int>>("digitsAt");
        QTest::addColumn<int>("enterAt");
        QTest::addColumn<bool>("scan");
        QTest::newRow("13 digits 10 ms apart") << QList<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120} << 130 << true;
        QTest::newRow("five fast digits") << QList<int>{0, 10, 20, 30, 40} << 50 << false;
        QTest::newRow("a pause inside") << QList<int>{0, 10, 20, 200, 210, 220, 230} << 240 << false;
        QTest::newRow("a slow person") << QList<int>{0, 120, 240, 360, 480, 600} << 700 << false;
        QTest::newRow("Enter a moment later") << QList<int>{0, 10, 20, 30, 40, 50} << 400 << false;
    }
    void scanBurst()
    {
        QFETCH(QList<int>, digitsAt);
        QFETCH(int, enterAt);
        QFETCH(bool, scan);
        till::ScanBurst burst;
        for (int at : digitsAt) burst.digit(1000 + at);
        QCOMPARE(burst.isScan(1000 + enterAt), scan);
    }

    // The dialog from 840 wide; below, a page with the inline keypad when it
    // is at least 640 high, without it lower; in Russian and Arabic.
    void pictures_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("ru") << "ru";
        QTest::newRow("ar") << "ar";
    }
    void pictures()
    {
        QFETCH(QString, lang);
        salestest::DemoShopEnv env;
        salestest::DemoShopEnv::setLanguage(lang);
        struct Case {
            QSize window;
            const char* name;
            bool wide;
            bool inlinePad;
        };
        for (const Case& c : {Case{{1280, 800}, "dialog", true, false}, Case{{420, 800}, "page_keypad", false, true},
                              Case{{420, 600}, "page", false, false}}) {
            env.window.resize(c.window);
            env.window.show();
            QCoreApplication::processEvents();
            bool closed = false;
            auto run = [&]() -> QCoro::Task<> {
                auto shown = till::PaymentSheet::show(&env.window, 187500, std::nullopt, 20000, 35000.0, env.store);
                co_await std::move(shown);
                closed = true;
            };
            auto task = run();
            till::PaymentSheet* sheet = nullptr;
            QTRY_VERIFY((sheet = env.dialog<till::PaymentSheet>()));
            // Cash and card split, the cash received.
            sheet->model().setAmountText(0, grouped(150000));
            sheet->tapMethod(methodIndex(sheet->model(), "card"));
            sheet->model().setTarget(PaymentModel::Target{0, true});
            for (const char* k : {"2", "00", "0", "00"}) sheet->key(QString::fromLatin1(k));
            QCoreApplication::processEvents();
            QCOMPARE(sheet->wide(), c.wide);
            QCOMPARE(sheet->inlineKeypad(), c.inlinePad);
            QCOMPARE(sheet->keypadShown(), c.wide || c.inlinePad);
            QVERIFY(env.showsText(text("payment")));
            QVERIFY(env.showsText(text("v3_to_pay")));
            QVERIFY(env.showsText(text("v3_accept_payment")));
            QVERIFY2(env.rawKeys().isEmpty(), qPrintable(env.rawKeys().join(", ")));
            // The quick sums share one row, reading left to right in Arabic
            // too; a sum shown without its unit has it in the tooltip.
            const QList<QPushButton*> quick = sheet->quickButtons();
            QCOMPARE(quick.size(), 3);
            for (QPushButton* b : quick) {
                QCOMPARE(b->y(), quick.first()->y());
                QVERIFY2(b->text().startsWith(QChar(0x202A)), qPrintable(b->text()));
                const QString whole = core::formatMoney(double(b->property("sum").toLongLong()), core::Session::instance().currency());
                QVERIFY2(b->text() == whole || b->toolTip() == whole, qPrintable(b->text() + " / " + b->toolTip()));
            }
            QVERIFY(!testsupport::grabToPng(&env.window, QStringLiteral("payment_%1_%2").arg(lang, c.name)).isEmpty());
            kit::Navigator::popFrom(sheet);
            QTRY_VERIFY(closed);
        }
    }
};

KESTROVA_TEST(PaymentTest)
#include "test_payment.moc"
