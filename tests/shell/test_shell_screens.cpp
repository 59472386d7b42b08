// Pictures of the home shell as an owner and as a cashier: wide with the full
// and the collapsed menu, a lower window with compact menu rows, and narrow
// with the drawer open.
#include "home_shell_fixture.h"
#include "shell_fixture.h"

#include "screens.h"
#include "shell/app_drawer.h"
#include "shell/home_shell.h"
#include "shell/nav_badges.h"

#include <QtTest>

using namespace shell;
using shelltest::RootWindow;
using shelltest::ShellEnv;
using testsupport::FakeReply;

class ShellScreensTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ShellEnv> env;

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    void init()
    {
        env = std::make_unique<ShellEnv>();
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
        for (const char* who : {"owner", "cashier"}) {
            const QString w = QString::fromLatin1(who);
            QTest::newRow(qPrintable("shell_" + w + "_1280")) << w << 1280 << 800 << false;
            QTest::newRow(qPrintable("shell_" + w + "_1280_collapsed")) << w << 1280 << 800 << true;
            QTest::newRow(qPrintable("shell_" + w + "_1280x900_compact")) << w << 1280 << 900 << false;
            QTest::newRow(qPrintable("shell_" + w + "_420_drawer")) << w << 420 << 800 << false;
        }
    }
    void shell()
    {
        QFETCH(QString, who);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, collapsed);
        env->platform->preferences->values.insert("menu_collapsed", collapsed);
        if (who == "owner") {
            env->store->shiftsEnabled_ = true;
            env->store->shift_ = QJsonObject{{"id", "s1"}};
            env->store->outbox_ = 2;
            env->store->online_ = false;
            env->signIn(R"({"role":"owner","name":"Aziza Karimova"})",
                        R"({"id":"o1","name":"Gulchehra Flowers","storeType":"flowers"})");
        } else {
            env->signIn(R"({"role":"cashier","name":"Bekzod"})", R"({"id":"o1","name":"Gulchehra Flowers","storeType":"flowers"})");
        }
        RootWindow app(width, height);
        HomeShell* shell = app.shell();
        if (who == "owner") shell->selectTab("orders");
        QTRY_VERIFY(!NavBadges::instance().loading());
        if (width < HomeShell::kWideFrom) shell->openDrawer();
        QVERIFY(!testsupport::grabToPng(app.window.get(), QTest::currentDataTag(), width, height).isEmpty());
        QCOMPARE(shell->drawer()->config().compact, height < 950);
        QCOMPARE(shell->drawer()->config().collapsed, collapsed && width >= HomeShell::kWideFrom);
    }
};

QTEST_MAIN(ShellScreensTest)
#include "test_shell_screens.moc"
