// Pictures of the home shell as an owner and as a cashier: wide with the full
// and the collapsed menu, a lower window with compact menu rows, and narrow
// with the drawer open.
#include "test_registry.h"
#include "home_shell_fixture.h"
#include "shell_fixture.h"

#include "screens.h"
#include "shell/app_drawer.h"
#include "shell/home_shell.h"
#include "kit/language_picker.h"
#include "core/session.h"
#include "shell/nav_badges.h"

#include <QtTest>

using namespace kit;
using namespace shell;
using shelltest::RootWindow;
using shelltest::ShellEnv;
using testsupport::FakeReply;

// Each data row gets its own ShellEnv from init and drops it in cleanup, so the canned replies and
// preferences set for one picture end with it.
class ShellScreensTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ShellEnv> env;

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    void init()
    {
        env = std::make_unique<ShellEnv>();
        // The replies are registered before shell() builds the window, so the badge requests find
        // an answer. The last count is 1200 to put a four-digit number beside the one-digit ones.
        env->server->on("GET", "/api/v1/orders/stats",
                        FakeReply::json(QJsonObject{{"pending", 7}, {"confirmed", 4}, {"inDelivery", 1}}));
        env->server->on("GET", "/api/v1/inquiries/unread-count", FakeReply::json(QJsonObject{{"count", 3}}));
        env->server->on("GET", "/api/v1/inventory/sold-out-count", FakeReply::json(QJsonObject{{"count", 1200}}));
    }
    void cleanup() { env.reset(); }

    void shell_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<QString>("lang");
        // A row's tag is also the name of its picture, so tags must stay unique. It steers the
        // test too: shell() opens the drawer only when the tag contains "_drawer", and that is the
        // only difference between the two rows of width 420.
        for (const char* who : {"owner", "cashier"}) {
            const QString w = QString::fromLatin1(who);
            QTest::newRow(qPrintable("shell_" + w + "_1280")) << w << 1280 << 800 << false << QString("ru");
            QTest::newRow(qPrintable("shell_" + w + "_1280_collapsed")) << w << 1280 << 800 << true << QString("ru");
            QTest::newRow(qPrintable("shell_" + w + "_1280x900_compact")) << w << 1280 << 900 << false << QString("ru");
            QTest::newRow(qPrintable("shell_" + w + "_420_drawer")) << w << 420 << 800 << false << QString("ru");
            QTest::newRow(qPrintable("shell_" + w + "_420")) << w << 420 << 800 << false << QString("ru");
        }
        // The same shell in the other languages users read most, and right to left.
        for (const char* lang : {"uz", "en", "ar", "es", "fr"}) {
            const QString l = QString::fromLatin1(lang);
            QTest::newRow(qPrintable("shell_owner_1280_" + l)) << QString("owner") << 1280 << 800 << false << l;
            QTest::newRow(qPrintable("shell_owner_420_drawer_" + l)) << QString("owner") << 420 << 800 << false << l;
            QTest::newRow(qPrintable("shell_owner_420_" + l)) << QString("owner") << 420 << 800 << false << l;
            QTest::newRow(qPrintable("shell_cashier_1280_" + l)) << QString("cashier") << 1280 << 800 << false << l;
        }
    }
    void shell()
    {
        QFETCH(QString, who);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, collapsed);
        QFETCH(QString, lang);
        // The preference has to be in place before RootWindow is built, as the check on the
        // drawer's config at the end expects the shell to have taken it up.
        env->platform->preferences->values.insert("menu_collapsed", collapsed);
        if (who == "owner") {
            // The owner's pictures show a shop with a shift, two entries in the outbox and no
            // connection; the cashier's keep the values the environment starts with.
            env->store->shiftsEnabled_ = true;
            env->store->shift_ = QJsonObject{{"id", "s1"}};
            env->store->outbox_ = 2;
            env->store->online_ = false;
            env->signIn(R"({"role":"owner","name":"Aziza Karimova"})",
                        R"({"id":"o1","name":"Gulchehra Flowers","storeType":"flowers"})");
        } else {
            env->signIn(R"({"role":"cashier","name":"Bekzod"})", R"({"id":"o1","name":"Gulchehra Flowers","storeType":"flowers"})");
        }
        core::Session::instance().setLang(lang);
        QGuiApplication::setLayoutDirection(layoutDirectionFor(lang));
        // The guard also runs when a failed check returns early, so Arabic and its right-to-left
        // direction don't leak into the next row. It is declared before the window, so the window
        // is destroyed first and never sees the language change back.
        auto restore = qScopeGuard([] {
            core::Session::instance().setLang(QStringLiteral("ru"));
            QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        });
        RootWindow app(width, height);
        HomeShell* shell = app.shell();
        if (who == "owner") shell->selectTab("orders");
        // Without this wait the picture could be taken before the badge counts have arrived.
        QTRY_VERIFY(!NavBadges::instance().loading());
        if (QString(QTest::currentDataTag()).contains("_drawer")) shell->openDrawer();
        QVERIFY(!testsupport::grabToPng(app.window.get(), QTest::currentDataTag(), width, height).isEmpty());
        // The limit is 950, and the rows use heights of 800 and 900, so each of them expects
        // compact menu rows.
        QCOMPARE(shell->drawer()->config().compact, height < 950);
        // A remembered collapse counts only from kWideFrom upwards; below that width the drawer's
        // config must say not collapsed, whatever the preference holds.
        QCOMPARE(shell->drawer()->config().collapsed, collapsed && width >= HomeShell::kWideFrom);
    }
};

KESTROVA_TEST(ShellScreensTest)
#include "test_shell_screens.moc"
