// The screen after a sale: what it says of the payments and the change,
// print and share, and its pictures as a dialog and as a page.

#include "test_registry.h"
#include "shell_fixture.h"
#include "../sales/demo_shop_env.h"

#include "core/formatting.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/toast.h"
#include "till/receipt_printer.h"
#include "till/sale_done.h"

#include <QApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Drives till::SaleDoneScreen in two ways: built directly from a receipt and shown as a plain
// widget, or opened through its show() coroutine over the window of a DemoShopEnv. Expected texts
// go through core::tr and core::formatMoney, so the checks hold in whichever language and currency
// are set. The cases that open the screen with show() keep the task in a local, drive the screen
// with keys or the navigator, and wait for a flag that is set only after the awaited task ends.
// Waiting for that flag also keeps the captured locals alive for as long as the coroutine uses
// them.
QString text(const char* key) { return core::tr(QString::fromLatin1(key)); }
QString money(double v) { return core::formatMoney(v, core::Session::instance().currency()); }

// The total stays 37500 whatever the discount, because the ribbon line costs exactly as much as is
// taken off: with 1500, the subtotal is 37500 + 1500 = 39000, less 1500 is 37500 again. The
// payments can therefore stay the same with and without a discount.
till::ReceiptData receipt(const QList<till::ReceiptPayment>& payments, double discount = 0)
{
    till::ReceiptData r;
    r.shopName = QStringLiteral("Flora");
    r.date = QDateTime(QDate(2026, 3, 7), QTime(14, 5));
    r.lines << till::ReceiptLine{QStringLiteral("Rose, red"), 15, 2500, 37500}
            << till::ReceiptLine{QStringLiteral("Ribbon"), 1, discount, discount};
    r.subtotal = 37500 + discount;
    r.discount = discount;
    r.total = 37500;
    r.payments = payments;
    return r;
}

// The label texts of a card, joined, for finding rows.
QStringList cardTexts(QWidget* screen, const char* card)
{
    // A card that is not found gives an empty list, on which a check that a text is absent would
    // pass. Pair such a check with one for a text that must be there, as the tests below do.
    QWidget* w = screen->findChild<QWidget*>(QString::fromLatin1(card));
    return w ? salestest::DemoShopEnv::textsIn(w) : QStringList();
}

}  // namespace

class SaleDoneTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    // Runs after every data row, also after one that failed and returned early, so the Arabic of
    // pictures() cannot leak into the next test.
    void cleanup() { salestest::DemoShopEnv::setLanguage("ru"); }

    // The change shows in the summary only when cash was tendered above the
    // total; the actions card always shows it (0 when none).
    void rows_data()
    {
        QTest::addColumn<QList<till::ReceiptPayment>>("payments");
        QTest::addColumn<QStringList>("summary");     // texts that must be there
        QTest::addColumn<bool>("summaryChange");
        QTest::addColumn<double>("change");
        QTest::addColumn<bool>("leftRow");
        // The third field of a payment is the cash handed over, unset when there is none to speak
        // of. The summary must name that amount, 40000, not the 37500 that went to the sale; the
        // change is the 2500 between them.
        QTest::newRow("cash 40 000 for 37 500") << QList<till::ReceiptPayment>{{"Cash", 37500, 40000.0}}
                                                << QStringList{"Cash", money(40000)} << true << 2500.0 << false;
        QTest::newRow("card only") << QList<till::ReceiptPayment>{{"Card", 37500, std::nullopt}}
                                   << QStringList{"Card", money(37500)} << false << 0.0 << false;
        // Change is counted within the cash payment alone: 25000 - 20000 = 5000. The two amounts
        // applied, 20000 + 17500, cover the total, so nothing is left to pay.
        QTest::newRow("cash and card") << QList<till::ReceiptPayment>{{"Cash", 20000, 25000.0}, {"Card", 17500, std::nullopt}}
                                       << QStringList{money(25000), money(17500)} << true << 5000.0 << false;
        // 30000 of 37500 leaves 7500 open, the one case with a "left_to_pay" row.
        QTest::newRow("paid less than the total") << QList<till::ReceiptPayment>{{"Card", 30000, std::nullopt}}
                                                  << QStringList{money(30000)} << false << 0.0 << true;
    }
    void rows()
    {
        QFETCH(QList<till::ReceiptPayment>, payments);
        QFETCH(QStringList, summary);
        QFETCH(bool, summaryChange);
        QFETCH(double, change);
        QFETCH(bool, leftRow);
        till::SaleDoneScreen screen(receipt(payments), false);
        screen.resize(1080, 620);
        // The qualified call is needed: SaleDoneScreen has its own static show(), which hides
        // QWidget::show() from an ordinary member call.
        screen.QWidget::show();
        QCoreApplication::processEvents();
        QVERIFY(screen.wide());
        const QStringList s = cardTexts(&screen, "summaryCard");
        for (const QString& t : summary) QVERIFY2(s.contains(t), qPrintable(t + " in " + s.join(" | ")));
        QVERIFY(s.contains(text("v3_payment_accepted")));
        // contains() on a string list compares whole strings, so a label must equal the text and
        // not merely include it.
        QCOMPARE(s.contains(text("change")), summaryChange);
        const QStringList a = cardTexts(&screen, "actionsCard");
        // The amount is read as the label that follows the caption, so this check relies on the
        // caption coming directly before its value in the list of texts.
        const int at = int(a.indexOf(text("change")));
        QVERIFY(at >= 0);
        QCOMPARE(a.at(at + 1), money(change));
        QCOMPARE(a.contains(text("left_to_pay")), leftRow);
        // The paper: no number, no discount row without a discount.
        const QStringList p = cardTexts(&screen, "paperCard");
        // Searched in the joined text because a title with a number is one label, as
        // "receipt_title 1042" in queuedAndDiscount(), and a search for the bare title among whole
        // labels would miss it.
        QVERIFY(!p.join(' ').contains(text("receipt_title")));
        QVERIFY(!p.contains(text("discount")));
        QVERIFY(p.contains(money(2500) + " × 15"));
        // The screen takes the keyboard when it opens: its window is made
        // active so that the focus check can fail.
        screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        // Retried because focus can settle after the window becomes active. The cast gives both
        // sides the same type, which QCOMPARE needs.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(screen.newReceiptButton()));
    }

    // Lines rounded one by one (3 × 1.5 × 333 shows 500 three times for a
    // total of 1 499): the paper adds a rounding row so that it adds up.
    void paperAddsUp()
    {
        till::ReceiptData r;
        r.shopName = QStringLiteral("Deli");
        r.date = QDateTime(QDate(2026, 3, 7), QTime(14, 5));
        // Each line is 1.5 × 333 = 499.5 and shows as 500. The three shown amounts add up to 1500
        // against a total of 1499, so the rounding row must say minus 1.
        for (int i = 0; i < 3; ++i) r.lines << till::ReceiptLine{QStringLiteral("Cheese"), 1.5, 333, 499.5};
        r.subtotal = 1499;
        r.total = 1499;
        r.payments = {{"Cash", 1499, std::nullopt}};
        till::SaleDoneScreen screen(r, false);
        screen.resize(1080, 620);
        screen.QWidget::show();
        QCoreApplication::processEvents();
        const QStringList p = cardTexts(&screen, "paperCard");
        const int at = int(p.indexOf(core::tr("till_rounding")));
        QVERIFY2(at >= 0, qPrintable(p.join(" | ")));
        // The sign is U+2212, the typographic minus, put before a positive formatted amount. A
        // hyphen in its place would fail the comparison.
        QCOMPARE(p.at(at + 1), QStringLiteral("\u2212") + money(1));
        QCOMPARE(p.count(money(500)), 3);
        QVERIFY(p.contains(money(1499)));
    }

    // Covers what rows() leaves out: a sale that is queued, a receipt with a number, a discount
    // row, and the narrow layout at 500 pixels.
    void queuedAndDiscount()
    {
        till::ReceiptData r = receipt({{"Cash", 37500, std::nullopt}}, 1500);
        r.number = QStringLiteral("1042");
        // The second argument marks the sale as queued, which puts "sale_queued" on the summary
        // card.
        till::SaleDoneScreen screen(r, true);
        screen.resize(500, 900);
        screen.QWidget::show();
        QCoreApplication::processEvents();
        QVERIFY(!screen.wide());
        QVERIFY(cardTexts(&screen, "summaryCard").contains(text("sale_queued")));
        const QStringList p = cardTexts(&screen, "paperCard");
        QVERIFY(p.contains(text("receipt_title") + " 1042"));
        QVERIFY(p.contains(text("discount")));
        QVERIFY(p.contains(QStringLiteral("\u2212") + money(1500)));
    }

    // Shared: 40 columns, no bold marker, joined by line feeds. Printed: to
    // the saved printer, or "no_printer" without a host.
    void printAndShare()
    {
        salestest::DemoShopEnv env;
        auto* screen = new till::SaleDoneScreen(receipt({{"Cash", 37500, 40000.0}}), false);
        env.show(screen, 1080, 700);
        const QString shared = screen->shareText();
        QVERIFY(!shared.contains(till::ReceiptPrinter::bold(QString())));
        QVERIFY(shared.contains("Rose, red"));
        for (const QString& line : shared.split('\n')) QVERIFY2(line.size() <= 40, qPrintable(line));
        screen->share();
        // value(0) gives an empty string when nothing was shared, so a missing share fails the
        // comparison instead of reading past the end of the list.
        QCOMPARE(env.platform.share->texts.value(0), shared);

        till::PrinterSettings none;
        // A host of blanks must count as no host. The settings are saved first because print()
        // takes none as an argument.
        none.host = "  ";
        none.save();
        testsupport::runTask(screen->print());
        // Until a toast appears there is no object to ask for its text, so each retry checks the
        // pointer before reading it.
        QTRY_COMPARE(kit::currentToast(&env.window) ? kit::currentToast(&env.window)->text() : QString(), text("no_printer"));

        QTcpServer printer;
        // Without a port argument the system picks a free one, which is read back through
        // serverPort() for the settings.
        QVERIFY(printer.listen(QHostAddress::LocalHost));
        QByteArray bytes;
        QObject::connect(&printer, &QTcpServer::newConnection, [&] {
            QTcpSocket* s = printer.nextPendingConnection();
            // The receipt may arrive in several pieces, so each read is appended.
            QObject::connect(s, &QTcpSocket::readyRead, [&bytes, s] { bytes += s->readAll(); });
        });
        till::PrinterSettings settings;
        settings.host = "127.0.0.1";
        settings.port = printer.serverPort();
        settings.save();
        // The spy must exist before the click, or a signal sent early would be missed.
        QSignalSpy printed(screen, &till::SaleDoneScreen::printed);
        QTest::mouseClick(screen->printButton(), Qt::LeftButton);
        QVERIFY(printed.wait(KESTROVA_TRY_TIMEOUT));
        // The bytes reach this end through the event loop, possibly after printed() was emitted,
        // so the check is retried.
        QTRY_VERIFY(bytes.contains("Rose, red"));
        QTRY_COMPARE(kit::currentToast(&env.window) ? kit::currentToast(&env.window)->text() : QString(), text("printed"));
        // Saves default settings over the local address, whose port is listened on only during
        // this test.
        till::PrinterSettings cleared;
        cleared.save();
    }

    // Enter closes the screen shown by the checkout.
    void enterCloses()
    {
        salestest::DemoShopEnv env;
        QVERIFY(env.showActive());
        bool closed = false;
        auto run = [&]() -> QCoro::Task<> {
            auto shown = till::SaleDoneScreen::show(&env.window, receipt({{"Cash", 37500, std::nullopt}}), false);
            co_await std::move(shown);
            closed = true;
        };
        // Both run and task stay in locals until the end: a coroutine lambda reads its captures
        // through the lambda object, so that object must outlive it.
        auto task = run();
        till::SaleDoneScreen* screen = nullptr;
        QTRY_VERIFY((screen = env.dialog<till::SaleDoneScreen>()));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(screen->newReceiptButton()));
        // Sent to whatever holds the focus, not to the button by name, so the test also proves
        // that Enter works without a click first.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(closed);
    }

    // What is typed while the screen is open and ends with Enter: a code a
    // scanner typed (each key and Enter within the scanner's gap, a capital
    // letter with its Shift) goes on to the next sale whatever its length
    // and characters; anything typed by hand closes the screen with a word
    // that it was not added; Enter alone only closes it.
    void codeTypedOnTheScreen_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("fast");
        QTest::addColumn<QString>("handedOn");
        QTest::addColumn<bool>("notAdded");
        QTest::newRow("thirteen digits") << "4780000000017" << true << "4780000000017" << false;
        QTest::newRow("letters and a dash") << "BG-19964" << true << "BG-19964" << false;
        QTest::newRow("five digits") << "12345" << true << "12345" << false;
        // The same keys as in the row above, so only the pauses between them decide the outcome.
        QTest::newRow("typed by hand") << "12345" << false << "" << true;
        QTest::newRow("letters by hand") << "BG-19964" << false << "" << true;
        QTest::newRow("Enter alone") << "" << true << "" << false;
    }
    void codeTypedOnTheScreen()
    {
        QFETCH(QString, keys);
        QFETCH(bool, fast);
        QFETCH(QString, handedOn);
        QFETCH(bool, notAdded);
        salestest::DemoShopEnv env;
        QVERIFY(env.showActive());
        bool closed = false;
        // Stays unset until the handler is called; the comparison below reads unset as an empty
        // string.
        std::optional<QString> handed;
        auto run = [&]() -> QCoro::Task<> {
            auto shown = till::SaleDoneScreen::show(&env.window, receipt({{"Cash", 37500, std::nullopt}}), false,
                                                    [&handed](const QString& code) { handed = code; });
            co_await std::move(shown);
            closed = true;
        };
        auto task = run();
        till::SaleDoneScreen* screen = nullptr;
        QTRY_VERIFY((screen = env.dialog<till::SaleDoneScreen>()));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(screen->newReceiptButton()));
        for (const QChar c : keys) {
            // A pause 30 ms longer than the scanner's gap before each key puts every key outside a
            // burst.
            if (!fast) QTest::qWait(till::ScanBurst::kGapMs + 30);
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1(), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
        }
        // Enter comes without a pause in the rows typed by hand too, so a quick Enter after slow
        // keys must not turn them into a scanned code.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(closed);
        QCOMPARE(handed.value_or(QString()), handedOn);
        kit::ToastBar* bar = kit::currentToast(&env.window);
        // The toast repeats the typed keys after the colon. With a code handed on, or Enter alone,
        // there must be no toast at all.
        QCOMPARE(bar ? bar->text() : QString(), notAdded ? text("till_code_not_added") + core::colon() + keys : QString());
    }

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
        till::ReceiptData r = receipt({{"Cash", 20000, 25000.0}, {"Card (Uzcard / Humo)", 17500, std::nullopt}}, 1500);
        for (int i = 0; i < 6; ++i) r.lines << till::ReceiptLine{QStringLiteral("Tulip, yellow %1").arg(i + 1), 3, 5000, 15000};
        for (const QSize size : {QSize(1280, 800), QSize(420, 800)}) {
            env.window.resize(size);
            env.window.show();
            QCoreApplication::processEvents();
            bool closed = false;
            auto run = [&]() -> QCoro::Task<> {
                // The Arabic run also marks the sale as queued, so the two languages between them
                // picture both status texts.
                auto shown = till::SaleDoneScreen::show(&env.window, r, lang == "ar");
                co_await std::move(shown);
                closed = true;
            };
            auto task = run();
            till::SaleDoneScreen* screen = nullptr;
            QTRY_VERIFY((screen = env.dialog<till::SaleDoneScreen>()));
            QCoreApplication::processEvents();
            // The width of the window decides between dialog and page: 1280 gives the wide layout,
            // 420 the narrow one.
            QCOMPARE(screen->wide(), size.width() >= 900);
            QVERIFY(env.showsText(text("v3_new_receipt")));
            QVERIFY(env.showsText(text(lang == "ar" ? "sale_queued" : "v3_payment_accepted")));
            QVERIFY2(env.rawKeys().isEmpty(), qPrintable(env.rawKeys().join(", ")));
            QVERIFY(!testsupport::grabToPng(&env.window, QStringLiteral("sale_done_%1_%2").arg(lang, size.width() >= 900 ? "dialog" : "page"))
                         .isEmpty());
            kit::Navigator::popFrom(screen);
            // The coroutine must end before the next size, because closed, run and task are locals
            // of this loop body.
            QTRY_VERIFY(closed);
        }
    }
};

KESTROVA_TEST(SaleDoneTest)
#include "test_sale_done.moc"
