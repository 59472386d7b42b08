/*
 * Renders the settings widgets against the demo shop, checks what they show and grabs them to PNG.
 * A test builds its own DemoShopEnv, sets the language, shows a page and then calls settle,
 * because the content loads after the page is shown. Only then does it look for untranslated keys,
 * compare texts or grab a picture. The language is set through a static call, so the tests that
 * leave Russian set it back for those that follow. The last test leaves the widgets aside and
 * follows new records from the API into the till's store.
 */
#include "test_registry.h"

#include "settings/settings_money.h"
#include "settings/settings_people.h"
#include "settings/settings_screen.h"
#include "settings/settings_shop.h"
#include "settings/settings_storefront.h"

#include "../sales/demo_shop_env.h"

#include <QScopeGuard>
#include <QtTest>

using namespace settings;
using salestest::DemoShopEnv;
using testsupport::runTask;

namespace {

// Waits until no spinner of the screen turns any more (every tab loaded).
void settle(QWidget* root)
{
    // A spinner counts only if it would show together with the root, so one on a hidden tab
    // doesn't hold up the wait. After four seconds the caller goes on regardless, and its own
    // checks decide.
    QTest::qWaitFor([root] {
        for (kit::Spinner* s : root->findChildren<kit::Spinner*>())
            if (s->isVisibleTo(root)) return false;
        return true;
    }, 4000);
    // The event loop runs a little longer, so that layouts and repaints queued by the last answer
    // are done before a grab.
    QTest::qWait(120);
}

}  // namespace

class SettingsPngsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test, so every grab is drawn with the same theme.
    void initTestCase() { shelltest::setUpTheme(); }

    // Every group, wide and narrow, in Russian, against the demo shop.
    void groups_data()
    {
        QTest::addColumn<QString>("group");
        // The rows come from the program's own table: a group added there is tested here without a
        // change.
        for (const SettingsGroup& g : SettingsScreen::groups()) QTest::newRow(qPrintable(g.key)) << g.key;
    }
    void groups()
    {
        QFETCH(QString, group);
        DemoShopEnv env;
        DemoShopEnv::setLanguage("ru");
        auto* screen = new SettingsScreen;
        env.show(screen, 1280, 860);
        // The layout may switch only once events have run, so the mode is polled rather than read
        // once.
        QTRY_VERIFY(screen->isWide());
        screen->selectGroup(group);
        settle(&env.window);
        QVERIFY2(env.rawKeys().isEmpty(), qPrintable(env.rawKeys().join(", ")));
        QVERIFY(env.showsText(core::tr(group)));
        QVERIFY(!testsupport::grabToPng(&env.window, QStringLiteral("settings_%1_wide_ru").arg(group)).isEmpty());

        // The same screen is made narrower instead of building a new one, which also tests the
        // change from wide to narrow. The group's title must then still be on view.
        env.window.resize(760, 900);
        QTRY_VERIFY(!screen->isWide());
        QTRY_VERIFY(env.showsText(core::tr(group)));
        QVERIFY(!testsupport::grabToPng(&env.window, QStringLiteral("settings_menu_narrow_ru")).isEmpty());
        // The narrow layout reaches a group through openGroup, where the wide one above used
        // selectGroup.
        screen->openGroup(group);
        settle(&env.window);
        QVERIFY2(env.rawKeys().isEmpty(), qPrintable(env.rawKeys().join(", ")));
        QVERIFY(!testsupport::grabToPng(&env.window, QStringLiteral("settings_%1_narrow_ru").arg(group)).isEmpty());
    }

    // Every tab of the groups with several, wide, in Russian.
    void tabs_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("tab");
        // Counting starts at 1 because groups() has already pictured the first tab of each group.
        // A group with a single tab therefore adds no row: 18 tabs in 7 groups give 11 rows.
        for (const SettingsGroup& g : SettingsScreen::groups())
            for (int i = 1; i < g.tabs.size(); ++i) QTest::newRow(qPrintable(g.tabs.at(i).key)) << g.key << i;
    }
    void tabs()
    {
        QFETCH(QString, group);
        QFETCH(int, tab);
        DemoShopEnv env;
        DemoShopEnv::setLanguage("ru");
        auto* page = new SettingsGroupPage(group, true);
        env.show(page, 1180, 820);
        page->selectTab(tab);
        settle(&env.window);
        QVERIFY2(env.rawKeys().isEmpty(), qPrintable(env.rawKeys().join(", ")));
        const QString key = SettingsScreen::group(group).tabs.at(tab).key;
        QVERIFY(!testsupport::grabToPng(&env.window, QStringLiteral("settings_tab_%1_ru").arg(key)).isEmpty());
    }

    // A navigation row's title starts beside its icon, at the reading
    // direction's start: on the right in Arabic, as the program sets the
    // application's direction.
    void navigationTitlesStartBesideTheirIcons_data() { testsupport::languageRows(); }
    void navigationTitlesStartBesideTheirIcons()
    {
        QFETCH(QString, lang);
        DemoShopEnv env;
        DemoShopEnv::setLanguage(lang);
        // A failing check returns from the function at once, so the language is put back by a
        // guard and not by a last line.
        const auto restore = qScopeGuard([] { DemoShopEnv::setLanguage("ru"); });
        auto* screen = new SettingsScreen;
        env.show(screen, 1280, 860);
        QTRY_VERIFY(screen->isWide());
        for (const char* key : {"tab_shop", "sg_money", "v3_sg_printer"}) {
            auto* row = screen->findChild<QWidget*>(QStringLiteral("nav_") + QLatin1String(key));
            QVERIFY2(row && row->isVisible(), key);
            const QImage image = row->grab().toImage();
            // The title's ink, between the icon's inner edge (16 + 22 from
            // the start) and the far end.
            const bool rtl = lang == "ar";
            // 16 + 22 = 38 pixels from the start. In a right-to-left row 260 pixels wide the
            // icon's inner edge is at 260 - 38 = 222.
            const int iconEdge = rtl ? image.width() - 38 : 38;
            // Both start outside the image, so last stays -1 when no ink is found, and the check
            // after the loops catches that.
            int first = image.width(), last = -1;
            for (int x = 0; x < image.width(); ++x) {
                // Leaves out the icon's side and 4 pixels more, so that its smoothed edge isn't
                // taken for the title. Left to right the scan begins at column 43.
                if (rtl ? x >= iconEdge - 4 : x <= iconEdge + 4) continue;
                for (int y = 0; y < image.height(); ++y)
                    if (qGray(image.pixel(x, y)) < 150) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
            }
            QVERIFY2(last >= 0, key);
            // Measured towards the title in both directions: left to right, first ink at 50 gives
            // 50 - 38 = 12; right to left in a 260 pixel row, last ink at 210 gives 222 - 210 =
            // 12.
            const int gap = rtl ? iconEdge - last : first - iconEdge;
            QVERIFY2(gap >= 8 && gap <= 18, qPrintable(QStringLiteral("%1: %2 from the icon").arg(QLatin1String(key)).arg(gap)));
        }
        QVERIFY(!testsupport::grabToPng(&env.window, QStringLiteral("settings_navigation_%1").arg(lang)).isEmpty());
    }

    // The shop profile, the team and the storefront right to left.
    void arabic()
    {
        DemoShopEnv env;
        DemoShopEnv::setLanguage("ar");
        auto* page = new SettingsGroupPage(QStringLiteral("tab_shop"), true);
        env.show(page, 1280, 860);
        settle(&env.window);
        auto* shop = qobject_cast<ShopTab*>(page->content());
        QVERIFY(shop);
        QCOMPARE(shop->nameField()->text(), QStringLiteral("Lilac Petal Flowers"));
        QVERIFY(env.showsText(core::tr("till_settings")));
        QVERIFY2(env.rawKeys().isEmpty(), qPrintable(env.rawKeys().join(", ")));
        QVERIFY(!testsupport::grabToPng(&env.window, QStringLiteral("settings_shop_ar")).isEmpty());

        page->selectTab(2);
        settle(&env.window);
        auto* team = qobject_cast<TeamTab*>(page->content());
        // The team list is filled by an answer that may come after the spinners were checked, so
        // the test waits for users and then settles again.
        QTRY_VERIFY(!team->users().isEmpty());
        settle(&env.window);
        QVERIFY(env.showsText(QStringLiteral("Rustam Saidov")));
        QVERIFY(!testsupport::grabToPng(&env.window, QStringLiteral("settings_team_ar")).isEmpty());

        auto* storefront = new SettingsGroupPage(QStringLiteral("v3_sg_storefront"), true);
        env.show(storefront, 1280, 900);
        settle(&env.window);
        auto* tab = qobject_cast<StorefrontTab*>(storefront->content());
        QVERIFY(tab);
        QCOMPARE(tab->url(), QStringLiteral("https://lilac-petal.kestrova.shop"));
        QVERIFY2(env.rawKeys().isEmpty(), qPrintable(env.rawKeys().join(", ")));
        QVERIFY(!testsupport::grabToPng(&env.window, QStringLiteral("settings_storefront_ar")).isEmpty());
        tab->selectSubTab(1);
        settle(&env.window);
        QVERIFY(!testsupport::grabToPng(&env.window, QStringLiteral("settings_storefront_domains_ar")).isEmpty());
        DemoShopEnv::setLanguage("ru");
    }

    // The demo adds a location, a cashier with a custom role and a payment
    // method, and the till's store sees the location and the method.
    void demoRoad()
    {
        DemoShopEnv env;
        DemoShopEnv::setLanguage("ru");
        auto& api = core::Api::instance();
        runTask(api.post("/locations", QJsonObject{{"name", "Samarkand"}, {"address", ""}, {"city", "Samarkand"},
                                                   {"phone", ""}, {"isActive", true}}));
        runTask(api.post("/payment-methods", QJsonObject{{"name", "Payme QR"}, {"type", "qr"}, {"isActive", true}}));
        const QJsonObject cashier{{"name", "Aziza"}, {"role", "cashier"}, {"customRoleId", "role-florist"},
                                  {"locationIds", QJsonArray{"loc-main"}}, {"email", "aziza@demo.kestrova.test"},
                                  {"password", "aziza-pass"}};
        runTask(api.post("/users", cashier, core::PostOptions{.queue = false}));
        // The loops below read the store and not the API, so the sync has to come after the posts.
        runTask(env.store->sync());
        bool location = false;
        for (const QJsonObject& l : env.store->locations()) location = location || l.value("name").toString() == "Samarkand";
        QVERIFY(location);
        bool method = false;
        for (const QJsonObject& m : env.store->paymentMethods()) method = method || m.value("name").toString() == "Payme QR";
        QVERIFY(method);
        // Signing in as the new cashier proves that the account works, and the answer carries the
        // role as the server resolves it.
        const QJsonObject signedIn = runTask(api.post("/auth/login", QJsonObject{{"email", "aziza@demo.kestrova.test"},
                                                                                {"password", "aziza-pass"}},
                                                      core::PostOptions{.queue = false}))
                                         .toObject();
        const QJsonObject user = signedIn.value("user").toObject();
        // The user was created as a cashier with a custom role on top, and the custom role gives
        // the name.
        QCOMPARE(user.value("roleName").toString(), QStringLiteral("Florist"));
        QVERIFY(user.value("permissions").toArray().contains("pos"));
    }
};

// The class has Q_OBJECT in a source file, so the moc output has to be included at the end of this
// same file.
KESTROVA_TEST(SettingsPngsTest)
#include "test_settings_pngs.moc"
