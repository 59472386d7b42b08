/*
 * Drives the printer settings screen in a real window and checks what it shows, saves, prints and
 * previews. Preferences live in a fake platform made anew before each test, so saved values pass
 * between two screens of one test but not between tests. show() puts the screen in a window, the
 * tests act on its fields and buttons, and the outcome is read from the screen, the current toast,
 * PrinterSettings::load() or a local TCP server standing in for the printer. The picture test also
 * fills the session and the store, which the preview reads.
 */
#include "test_registry.h"
#include "core/app_fonts.h"
#include "core/session.h"
#include "core/store.h"
#include "core/translations.h"
#include "core/ui_language.h"
#include "fake_platform.h"
#include "run_task.h"
#include "screens.h"
#include "kit/button.h"
#include "kit/pills.h"
#include "kit/receipt_preview.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "shell/feature_registry.h"
#include "till/feature.h"
#include "till/printer_settings_screen.h"

#include <QApplication>
#include <QJsonArray>
#include <QDir>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVBoxLayout>
#include <QtTest>

using namespace till;

namespace {

using core::t;

// The window owns the screen through its layout, so the screen pointer is valid only while this
// object lives.
struct Shown {
    PrinterSettingsScreen* screen = nullptr;
    std::unique_ptr<QWidget> window;
};

Shown show(bool embedded, int width = 1200, int height = 900)
{
    Shown s;
    s.window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(s.window.get());
    // Without this the style's margins would take part of the width a test asks for.
    layout->setContentsMargins(0, 0, 0, 0);
    s.screen = new PrinterSettingsScreen(embedded);
    layout->addWidget(s.screen);
    s.window->resize(width, height);
    s.window->show();
    return s;
}

// Empty when no toast is up, so a missing toast fails the comparison instead of crashing the test.
QString toastText(QWidget* window)
{
    kit::ToastBar* bar = kit::currentToast(window);
    return bar ? bar->text() : QString();
}

// False both for an ordinary toast and for none at all.
bool toastIsError(QWidget* window)
{
    kit::ToastBar* bar = kit::currentToast(window);
    return bar && bar->isError();
}

}  // namespace

// Qt Test runs the private slots in order, with init() and cleanup() around each one, and once per
// row where a _data slot goes with it.
class PrinterSettingsScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::FakePlatform> platform;

private Q_SLOTS:
    void initTestCase()
    {
        const QString assets = QDir(QStringLiteral(KESTROVA_BIN_DIR)).filePath(QStringLiteral("data/assets"));
        kit::registerThemeFonts(assets);
        kit::applyTheme(qApp);
        kit::setToastScheduler([](QObject*, int, std::function<void()>) {});  // toasts stay until replaced
    }
    // Setting the language here also covers a picture row that stopped at a failed check before
    // putting English back.
    void init()
    {
        platform = std::make_unique<testsupport::FakePlatform>();
        core::setUiLanguage("en");
    }
    // A test's windows are locals and are gone by now, so no screen outlives the platform.
    void cleanup() { platform.reset(); }

    // First use: nothing set; the pill follows the address while it is typed.
    void firstUse()
    {
        auto s = show(true);
        QVERIFY(s.screen->loaded());
        QCOMPARE(s.screen->hostField()->text(), QString());
        // With empty preferences the port is 9100 and the paper width 32.
        QCOMPARE(s.screen->portField()->text(), QString("9100"));
        QCOMPARE(s.screen->paperWidth(), 32);
        QVERIFY(!s.screen->current().autoPrint);
        QCOMPARE(s.screen->statusPill()->text(), t("v3_printer_unset"));
        QCOMPARE(s.screen->statusPill()->tone(), kit::Tone::neutral);

        QTest::keyClicks(s.screen->hostField(), "10.0.0.7");
        QCOMPARE(s.screen->statusPill()->text(), t("v3_printer_set"));
        QCOMPARE(s.screen->statusPill()->tone(), kit::Tone::success);
        QVERIFY(!platform->preferences->values.contains("printer.host"));  // nothing saved yet
    }

    // Saving stores the trimmed host and a port that is not a number as
    // 9100; leaving without saving keeps what was saved.
    void saving()
    {
        {
            // The inner block destroys this screen before the settings are loaded, so the checks
            // below see what was stored and not what a live screen holds.
            auto s = show(false);
            s.screen->hostField()->setText("  192.168.1.50 ");
            s.screen->portField()->setText("abc");
            s.screen->setPaperWidth(48);
            s.screen->setAutoPrint(true);
            QTest::mouseClick(s.screen->saveButton(), Qt::LeftButton);
            QCOMPARE(toastText(s.window.get()), t("saved"));
        }
        const PrinterSettings saved = PrinterSettings::load();
        QCOMPARE(saved.host, QString("192.168.1.50"));
        QCOMPARE(saved.port, 9100);
        QCOMPARE(saved.width, 48);
        QVERIFY(saved.autoPrint);
        {
            auto s = show(true);
            QCOMPARE(s.screen->hostField()->text(), QString("192.168.1.50"));
            QCOMPARE(s.screen->paperWidth(), 48);
            // Typed but not saved: the block ends here, and destroying the screen must not write
            // it.
            s.screen->hostField()->setText("10.1.1.1");
        }
        QCOMPARE(PrinterSettings::load().host, QString("192.168.1.50"));
    }

    // The test print uses the values on the screen, saved or not.
    void testPrint()
    {
        QTcpServer printer;
        // No port is given, so the system picks a free one; serverPort() then goes into the port
        // field.
        QVERIFY(printer.listen(QHostAddress::LocalHost));
        QByteArray received;
        bool closed = false;
        connect(&printer, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* peer = printer.nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, this, [&, peer] { received += peer->readAll(); });
            connect(peer, &QTcpSocket::disconnected, this, [&] { closed = true; });
        });
        auto s = show(true);
        s.screen->hostField()->setText("127.0.0.1");
        s.screen->portField()->setText(QString::number(printer.serverPort()));
        s.screen->setPaperWidth(48);
        QTest::mouseClick(s.screen->testButton(), Qt::LeftButton);
        // The click returns while the print is still under way; it goes on in the event loop,
        // where this same thread also plays the printer.
        QVERIFY(s.screen->testing());
        // The disconnect marks the end of the job, so the received bytes are complete before they
        // are checked.
        QTRY_VERIFY(closed);
        QTRY_VERIFY(!s.screen->testing());
        QCOMPARE(toastText(s.window.get()), t("printed"));
        // Looks for at least six spaces before the text and a line end straight after it.
        QVERIFY(received.contains("      48 / 80 mm\n"));  // centred in 48
        QVERIFY(!platform->preferences->values.contains("printer.host"));
    }

    void testPrintFailures_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("named");  // the message names the printer
        // A host of blanks only counts as no host.
        QTest::newRow("no host") << "   " << false;
        QTest::newRow("nothing listens") << "127.0.0.1" << true;
    }
    void testPrintFailures()
    {
        QFETCH(QString, host);
        QFETCH(bool, named);
        // Listening and closing again yields a port where nothing answers, so the connection
        // fails.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        auto s = show(true);
        s.screen->hostField()->setText(host);
        s.screen->portField()->setText(QString::number(port));
        testsupport::runTask(s.screen->testPrint());
        QVERIFY(!s.screen->testing());
        QVERIFY(toastIsError(s.window.get()));
        // Only the start is compared, up to the opening bracket, because the reason after it comes
        // from the failed connection.
        if (named)
            QVERIFY(toastText(s.window.get()).startsWith(t("printer_error") + QStringLiteral(": 127.0.0.1:%1 (").arg(port)));
        else
            QCOMPARE(toastText(s.window.get()), t("no_printer"));
    }

    // The More screen and the settings panel reach the screen through the
    // shell's registry.
    void registered()
    {
        till::registerFeature();
        for (bool embedded : {true, false}) {
            // The page comes without a parent, so the test has to delete it.
            std::unique_ptr<QWidget> page(shell::features::printerSettingsScreen(embedded));
            QVERIFY(qobject_cast<PrinterSettingsScreen*>(page.get()));
        }
        // An empty factory makes the registry return some other widget. The registry is shared by
        // the whole program and stays without this factory until registerFeature() is called
        // again.
        shell::features::setPrinterSettingsFactory({});
        std::unique_ptr<QWidget> placeholder(shell::features::printerSettingsScreen(true));
        QVERIFY(!qobject_cast<PrinterSettingsScreen*>(placeholder.get()));
    }

    // The preview follows the width at once.
    void preview()
    {
        auto s = show(true);
        QCOMPARE(s.screen->preview()->paper()->maximumWidth(), kit::receiptPaperMaxWidth(32));
        s.screen->setPaperWidth(48);
        // No events are processed in between, so the preview has to change within setPaperWidth()
        // itself.
        QCOMPARE(s.screen->preview()->paper()->maximumWidth(), kit::receiptPaperMaxWidth(48));
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<int>("width");
        QTest::newRow("ru wide page") << "ru" << false << 1200;
        QTest::newRow("ru narrow page") << "ru" << false << 600;
        QTest::newRow("ar wide embedded") << "ar" << true << 1100;
        QTest::newRow("ar narrow page") << "ar" << false << 600;
    }
    void pictures()
    {
        QFETCH(QString, lang);
        QFETCH(bool, embedded);
        QFETCH(int, width);
        // A shop with a few products, for the preview.
        testsupport::runTask(core::Session::instance().load());
        // The name given to the org here is the one the preview must show as its shop name.
        testsupport::runTask(core::Session::instance().signIn(QJsonObject{
            {"token", "tok"},
            {"user", QJsonObject{{"id", "u1"}, {"name", "Aziza"}, {"role", "owner"}}},
            {"org", QJsonObject{{"id", "org-1"}, {"name", QStringLiteral("Гулзор")}, {"currency", "UZS"}}}}));
        // Fills the store directly, with no server: three products of one variant each, which give
        // the three sample lines checked below.
        core::Store::SyncAnswers answers;
        answers.products = {
            QJsonObject{{"id", "p1"}, {"name", QStringLiteral("Роза красная")}, {"variants", QJsonArray{QJsonObject{{"id", "v1"}, {"price", 15000}}}}},
            QJsonObject{{"id", "p2"}, {"name", QStringLiteral("Тюльпан")}, {"variants", QJsonArray{QJsonObject{{"id", "v2"}, {"price", 9000}}}}},
            QJsonObject{{"id", "p3"}, {"name", QStringLiteral("Лента")}, {"variants", QJsonArray{QJsonObject{{"id", "v3"}, {"price", 2000}}}}},
        };
        testsupport::runTask(core::Store::instance().adoptSyncAnswers(answers));
        // Language and direction are set before the screen is built, so it is laid out with them
        // from the start.
        core::setUiLanguage(lang);
        qApp->setLayoutDirection(lang == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        auto s = show(embedded, width, 1000);
        s.screen->hostField()->setText("192.168.1.100");
        QCOMPARE(s.screen->statusPill()->text(), t("v3_printer_set"));
        // If t() gave back the bare key, the pill comparison above would still hold; this check
        // would not.
        QVERIFY(!t("v3_printer_set").startsWith("v3_"));
        QVERIFY(s.screen->testButton()->isVisible());
        QVERIFY(s.screen->saveButton()->isVisible());
        QVERIFY(s.screen->preview()->isVisible());
        QCOMPARE(s.screen->preview()->sampleLineCount(), 3);
        QCOMPARE(s.screen->preview()->shopName(), QStringLiteral("Гулзор"));
        // The limit of 1000 only picks the picture's name: "ru", not embedded, 1200 gives
        // printer_settings_ru_page_wide, while 600 gives narrow.
        const QString name = QStringLiteral("printer_settings_%1_%2_%3")
                                 .arg(lang, embedded ? "embedded" : "page", width >= 1000 ? "wide" : "narrow");
        QVERIFY(!testsupport::grabToPng(s.window.get(), name, width, 1000).isEmpty());
        // Both settings belong to the whole application and would carry over into later tests.
        qApp->setLayoutDirection(Qt::LeftToRight);
        core::setUiLanguage("en");
    }
};

// The class has Q_OBJECT inside a .cpp file, so its moc output must be included below, after the
// definition.
KESTROVA_TEST(PrinterSettingsScreenTest)
#include "test_printer_settings_screen.moc"
