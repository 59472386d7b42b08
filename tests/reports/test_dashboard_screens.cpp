/*
 * Runs the dashboard screen against a fake API server and checks the widget tree it builds: texts,
 * object names, positions and the requests it sent. A test sets up the server environment,
 * replaces single answers where it needs known figures, shows the screen at a chosen width, waits
 * for the summary to arrive and then inspects child widgets. The width picks the layout: the
 * narrow tests stay below 1000, while the desktop tests also wait for the nested page to finish
 * its own requests. The environment is created before the screen, so the screen is destroyed first
 * and the server outlives it. Language, session and offline cache are shared by the whole process,
 * which is why some tests reset them.
 */
#include "test_registry.h"
#include "reports_env.h"
#include "analytics/analytics_widgets.h"
#include "reports/dashboard_pc.h"
#include "reports/dashboard_screen.h"
#include "reports/feature.h"
#include "reports/reports_ui.h"
#include "core/formatting.h"

#include "core/translations.h"
#include "kit/button.h"
#include "kit/pills.h"
#include "kit/text.h"
#include "screen_host.h"
#include "screens.h"
#include "shell_fixture.h"
#include "shell/feature_registry.h"

#include <QDir>
#include <QGridLayout>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

using namespace reports;
using namespace reportstest;

namespace {

// Looks the key up in the language set at the time of the call, so expected texts follow whatever
// init() or the test has chosen.
QString tx(const char* key) { return core::tr(QLatin1String(key)); }

// Gathers the texts of five widget kinds, grouped by kind and not by place on the screen, so
// callers test with contains() and not by index. isVisibleTo(root) ignores whether root itself is
// shown and leaves out children hidden somewhere below it.
QStringList texts(QWidget* root)
{
    QStringList out;
    for (auto* t : root->findChildren<kit::TextLine*>())
        if (t->isVisibleTo(root)) out << t->text();
    for (auto* t : root->findChildren<analytics::ClampText*>())
        if (t->isVisibleTo(root)) out << t->text();
    for (auto* r : root->findChildren<analytics::AnTableRow*>())
        if (r->isVisibleTo(root)) out << r->paintedTexts();
    for (auto* p : root->findChildren<kit::Pill*>())
        if (p->isVisibleTo(root)) out << p->text();
    for (auto* b : root->findChildren<kit::KitButton*>())
        if (b->isVisibleTo(root)) out << b->text();
    return out;
}

// Texts that still are translation keys.
QStringList rawKeys(QWidget* root)
{
    // The pattern is anchored at both ends, so only a text that is nothing but a key counts.
    // "home_sold_out" matches, but "home_sold_out: 3" does not, because of the colon and the
    // space.
    static const QRegularExpression key(QStringLiteral("^(home|v4|an|col|order_status|period)_[a-z0-9_]+$"));
    QStringList out;
    for (const QString& t : texts(root))
        if (key.match(t).hasMatch()) out << t;
    return out;
}

// Searches the whole subtree by object name. A missing widget and an empty label both give an
// empty string, so a check for an empty result cannot tell them apart.
QString textOf(QWidget* root, const char* name)
{
    auto* t = root->findChild<kit::TextLine*>(QLatin1String(name));
    return t ? t->text() : QString();
}

// Waits for the first summary only. Once an answer is held this returns at once, so tests that
// load again run the load task to its end instead. Callers settle afterwards to let pending layout
// events run before they look at widgets.
bool loaded(DashboardScreen& screen)
{
    return waitFor([&] { return screen.answer().has_value(); });
}

}  // namespace

class DashboardScreensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once before the first test, so the theme is in place before any widget is
    // built.
    void initTestCase() { shelltest::setUpTheme(); }
    // Runs before every test and every data row, which undoes the language that arabic() leaves
    // behind.
    void init() { core::setUiLanguage(QStringLiteral("en")); }

    void narrowLayouts_data()
    {
        // The rows lie on both sides of the 900 limit: 899 must still give two columns with the
        // cards stacked, and 950 must give four columns with the cards side by side.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("420") << 420 << 2 << false;
        QTest::newRow("899") << 899 << 2 << false;
        QTest::newRow("950") << 950 << 4 << true;
    }
    void narrowLayouts()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(bool, sideBySide);
        Env env;
        DashboardScreen screen;
        screen.resize(width, 1500);
        screen.show();
        QVERIFY(loaded(screen));
        settle();
        // Below 900 the layout class is 0. At 950 it is 1, yet the desktop page must still be
        // absent.
        QCOMPARE(screen.layoutClass(), width >= 900 ? 1 : 0);
        QVERIFY(!screen.pcPage());
        auto* tiles = screen.findChild<QWidget*>(QStringLiteral("dashTiles"));
        QVERIFY(tiles);
        QCOMPARE(tiles->property("columns").toInt(), columns);
        auto* recent = screen.findChild<QWidget*>(QStringLiteral("dashRecent"));
        auto* top = screen.findChild<QWidget*>(QStringLiteral("dashTop"));
        QVERIFY(recent && top);
        // Both cards are mapped into the screen's coordinates because their own y values are
        // relative to their parents. Equal tops mean side by side, and comparing with the flag
        // also proves that they are stacked in the narrow rows.
        QCOMPARE(recent->mapTo(&screen, QPoint()).y() == top->mapTo(&screen, QPoint()).y(), sideBySide);
        const QStringList shown = texts(&screen);
        QVERIFY(shown.contains(tx("home_revenue_today")));
        QVERIFY(shown.contains(tx("home_recent_sales")));
        QVERIFY(shown.contains(tx("home_new_sale")));
        QVERIFY2(rawKeys(&screen).isEmpty(), qPrintable(rawKeys(&screen).join(',')));
        QVERIFY(!testsupport::grabToPng(&screen, QStringLiteral("dashboard_narrow_%1").arg(width)).isEmpty());
    }

    // The answer's figures in the tiles, the sold-out banner and the rows.
    void narrowFigures()
    {
        // The tab list matters to the result: leaving out inventory makes the sold-out banner
        // inert, and including sales makes the sale rows tappable.
        Env env(0, QJsonArray{"pos", "sales"});
        // The answer mixes good and awkward values. The second sale has an unreadable date and a
        // null customer, which must show as a walk-in. The quantities are strings, one of them not
        // a number. today_sales (7) differs from completed_sales_count (2), so the checks can tell
        // which field a text came from.
        env.overrides.insert(QStringLiteral("GET /organizations/me/dashboard"), [](const RecordedRequest&) {
            return FakeReply::json(QJsonDocument::fromJson("{"
"                \"today_revenue\": 1001, \"completed_sales_count\": 2, \"today_sales\": 7, \"sold_out_count\": 3,"
"                \"total_customers\": 41,"
"                \"recent_sales\": ["
"                    {\"id\": \"s1\", \"number\": \"1042\", \"createdAt\": \"2025-03-07T09:15:00Z\", \"customer\": {\"name\": \"Aziza\"}, \"status\": \"completed\", \"total\": 250000},"
"                    {\"id\": \"s2\", \"number\": \"1043\", \"createdAt\": \"not a date\", \"customer\": null, \"status\": \"returned\", \"total\": 90000}"
"                ],"
"                \"top_products\": ["
"                    {\"productName\": \"Rose\", \"variantName\": \"Rose\", \"quantity\": \"2.5\", \"revenue\": 30000},"
"                    {\"productName\": \"Tulip\", \"variantName\": \"Yellow\", \"quantity\": \"many\", \"revenue\": 0}"
"                ]}").object());
        });
        // Without the inventory tab the banner has no hint.
        QVERIFY(!core::Session::instance().tabs().contains(QStringLiteral("inventory")));
        DashboardScreen screen;
        screen.resize(899, 1500);
        screen.show();
        QVERIFY(loaded(screen));
        settle();
        const QStringList shown = texts(&screen);
        QVERIFY(shown.contains(tx("home_sales_today") + QStringLiteral(": 7")));
        QVERIFY(shown.contains(tx("home_walk_in")));
        // The date and time are joined by a no-break space: a wrapped line keeps them together.
        QVERIFY(shown.contains(QStringLiteral("Aziza · ")
                               + core::formatDateTime(QDateTime::fromString("2025-03-07T09:15:00Z", Qt::ISODate))
                                     .replace(QLatin1Char(' '), QChar::Nbsp)));
        QVERIFY(shown.contains(tx("home_sold_out") + QStringLiteral(": 3")));
        QVERIFY(!screen.findChild<QWidget*>(QStringLiteral("dashToStock")));
        auto* banner = screen.findChild<ui::TapArea*>(QStringLiteral("dashSoldOut"));
        // The banner itself is still shown with its count of 3; it just does not react to taps.
        QVERIFY(banner && !banner->isTappable());
        // 500.5 rounds away from zero.
        QVERIFY(shown.contains(core::formatMoney(501, core::Session::instance().currency())));
        // findChildren returns widgets in tree order, so the indexes below rely on the product
        // rows being created from top to bottom.
        QStringList subs;
        for (auto* t : screen.findChildren<kit::TextLine*>(QStringLiteral("topSub"))) subs << t->text();
        QCOMPARE(subs.size(), 2 + 1);  // Rose: one line; Tulip: variant and figures
        // The string "2.5" keeps its fraction. The trailing space in the expected prefix makes
        // sure that no further digits follow.
        QVERIFY(subs[0].startsWith(QStringLiteral("2.5 ")));
        QCOMPARE(subs[1], QStringLiteral("Yellow"));
        // The quantity "many" cannot be read as a number and is shown as 0.
        QVERIFY(subs[2].startsWith(QStringLiteral("0 ")));
        // The sales tab makes rows open the sale's page.
        const auto rows = screen.findChildren<ui::TapArea*>(QStringLiteral("dashSale"));
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows[0]->isTappable());
    }

    void averageWithoutSales()
    {
        Env env;
        // Revenue of 5000 with no completed sales would make the average a division by zero. The
        // answer also leaves out the sold-out count and the recent sales, so their defaults are
        // tested too.
        env.overrides.insert(QStringLiteral("GET /organizations/me/dashboard"), [](const RecordedRequest&) {
            return FakeReply::json(QJsonObject{{"today_revenue", 5000}, {"completed_sales_count", 0}, {"today_sales", 0}});
        });
        DashboardScreen screen;
        screen.resize(899, 1200);
        screen.show();
        QVERIFY(loaded(screen));
        settle();
        QStringList values;
        for (auto* t : screen.findChildren<kit::TextLine*>(QStringLiteral("kpiValue"))) values << t->text();
        QCOMPARE(values.size(), 4);
        // The third tile must read a plain 0 for 5000 over 0 sales, not infinity or an amount.
        QCOMPARE(values[2], QStringLiteral("0"));
        QVERIFY(!screen.findChild<QWidget*>(QStringLiteral("kpiSub")));
        QVERIFY(!screen.findChild<QWidget*>(QStringLiteral("dashSoldOut")));
        QVERIFY(texts(&screen).contains(tx("home_no_sales")));
    }

    // Before any answer: the error with a retry; afterwards a failure shows nothing.
    void failures()
    {
        Env env;
        bool fail = true;
        // The flag is captured by reference, so the test can switch the server between failing and
        // answering without replacing the handler.
        env.overrides.insert(QStringLiteral("GET /organizations/me/dashboard"), [&fail](const RecordedRequest&) {
            if (fail) return FakeReply::error(503, QStringLiteral("Maintenance until noon"));
            return FakeReply::json(QJsonObject{{"today_revenue", 777}, {"completed_sales_count", 1}});
        });
        DashboardScreen screen;
        screen.resize(899, 900);
        screen.show();
        // Waits on error() because no answer will come while the server fails, so loaded() would
        // run into its time limit.
        QVERIFY(waitFor([&] { return !screen.error().isEmpty(); }));
        settle();
        // The server's own message is shown, not a general one.
        QCOMPARE(textOf(&screen, "dashError"), QStringLiteral("Maintenance until noon"));
        auto* retry = screen.findChild<kit::KitButton*>(QStringLiteral("dashRetry"));
        QVERIFY(retry);
        testsupport::grabToPng(&screen, QStringLiteral("dashboard_error"));
        fail = false;
        // The click only starts the load, so the test has to wait for the answer.
        retry->click();
        QVERIFY(loaded(screen));
        settle();
        fail = true;
        // Runs the failing load to its end. The earlier answer and its tiles must stay, and the 30
        // second reload must still be running so that a later attempt can recover.
        testsupport::runTask(screen.load());
        settle();
        QVERIFY(screen.answer().has_value());
        QVERIFY(!screen.findChild<QWidget*>(QStringLiteral("dashError")));
        QVERIFY(screen.findChild<QWidget*>(QStringLiteral("dashTiles")));
        QCOMPARE(screen.reloadTimer()->interval(), 30000);
        QVERIFY(screen.reloadTimer()->isActive());
    }

    // Only the latest started load applies: a slow earlier answer is dropped.
    void overlappingLoads()
    {
        Env env;
        int n = 0;
        // Numbers the requests: the first fills the screen, the second answers 111 only after 600
        // ms, and the third answers 222 at once.
        env.overrides.insert(QStringLiteral("GET /organizations/me/dashboard"), [&n](const RecordedRequest&) {
            ++n;
            if (n == 1) return FakeReply::json(QJsonObject{{"today_revenue", 0}});
            if (n == 2) return FakeReply::json(QJsonObject{{"today_revenue", 111}}).after(600);
            return FakeReply::json(QJsonObject{{"today_revenue", 222}});
        });
        DashboardScreen screen;
        screen.resize(899, 900);
        screen.show();
        QVERIFY(loaded(screen));
        // Emptying the cache before each load makes it go to the server; the final count of three
        // requests depends on that.
        testsupport::runTask(core::Offline::instance().clearCache());
        screen.load();  // slow
        // Gives the slow load time to send its request, so that it is number two and gets the
        // delayed answer. Without the pause the numbering could shift.
        settle(50);
        testsupport::runTask(core::Offline::instance().clearCache());
        testsupport::runTask(screen.load());
        QCOMPARE(screen.answer()->value("today_revenue").toInt(), 222);
        // 900 ms is longer than the 600 ms delay, so the late 111 has arrived by now and the last
        // check proves that it was ignored.
        settle(900);
        QCOMPARE(n, 3);
        QCOMPARE(screen.answer()->value("today_revenue").toInt(), 222);
    }

    // 1000 wide: the desktop page with the seven requests of an owner.
    void desktopOwner()
    {
        Env env;
        DashboardScreen screen;
        screen.resize(1280, 1000);
        screen.show();
        QVERIFY(loaded(screen));
        QVERIFY(screen.pcPage());
        // The nested page loads separately from the summary, so the requests may be counted only
        // after its first round has finished.
        QVERIFY(waitFor([&] { return screen.pcPage()->loadsFinished() >= 1; }));
        settle(100);
        // These counts add up to the seven requests: 2 + 1 + 2 + 1 + 1.
        QCOMPARE(env.count("GET", QStringLiteral("/analytics/overview")), 2);
        QCOMPARE(env.count("GET", QStringLiteral("/analytics/chart")), 1);
        QCOMPARE(env.count("GET", QStringLiteral("/orders")), 2);
        QCOMPARE(env.count("GET", QStringLiteral("/inquiries/unread-count")), 1);
        QCOMPARE(env.count("GET", QStringLiteral("/analytics/inventory-planning")), 1);
        DashboardPc* pc = screen.pcPage();
        QVERIFY(pc->findChild<QWidget*>(QStringLiteral("pcNewOrder")));
        QVERIFY(pc->findChild<QWidget*>(QStringLiteral("attention_inventory")));
        QVERIFY(pc->findChild<QWidget*>(QStringLiteral("weekChart")));
        QVERIFY(!pc->findChildren<QWidget*>(QStringLiteral("topRow")).isEmpty());
        const QStringList shown = texts(pc);
        QVERIFY(shown.contains(tx("v4_attention")));
        QVERIFY(shown.contains(tx("v4_week_sales")));
        QVERIFY2(rawKeys(pc).isEmpty(), qPrintable(rawKeys(pc).join(',')));
        QVERIFY(!testsupport::grabToPng(&screen, QStringLiteral("dashboard_desktop_owner")).isEmpty());
        // The desktop width every main screen is drawn at as well.
        QVERIFY(!testsupport::grabToPng(&screen, QStringLiteral("dashboard_1400_owner"), 1400, 1000).isEmpty());
        // A new summary starts the page's own requests again.
        env.server.clearLog();
        // With the log cleared, the chart count below covers the second round alone. The same page
        // pointer is used before and after, so a new summary must refresh the page and not rebuild
        // it.
        testsupport::runTask(core::Offline::instance().clearCache());
        testsupport::runTask(screen.load());
        QVERIFY(waitFor([&] { return pc->loadsFinished() >= 2; }));
        QCOMPARE(env.count("GET", QStringLiteral("/analytics/chart")), 1);
    }

    // The figure tiles beside the open menu with the amounts of a busy day
    // and of a quiet one: every figure is drawn whole inside its tile, its
    // digits in their order, and its change pill whole beside it or under
    // it, whatever the language and reading direction.
    void desktopFiguresStayWhole_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("revenue");
        QTest::addColumn<double>("receipts");
        // Three languages, two widths and two kinds of day give twelve rows. The third word of the
        // row name, busy or quiet, is used again in the image's file name.
        for (const char* lang : {"en", "ru", "ar"})
            for (int width : {1100, 1280}) {
                QTest::addRow("%s %d busy", lang, width) << QString::fromLatin1(lang) << width << 1347000000.0 << 2438.0;
                QTest::addRow("%s %d quiet", lang, width) << QString::fromLatin1(lang) << width << 206000.0 << 1.0;
            }
    }
    void desktopFiguresStayWhole()
    {
        QFETCH(QString, lang);
        QFETCH(int, width);
        QFETCH(double, revenue);
        QFETCH(double, receipts);
        // The average is worked out as the server would send it: 1347000000 / 2438 rounds to
        // 552502 on the busy day, and 206000 / 1 stays 206000 on the quiet one.
        const double aov = std::round(revenue / receipts);
        Env env;
        // The values are captured by copy, and every overview request gets the same answer. The
        // changes cover a rise, a fall and zero.
        env.overrides.insert(QStringLiteral("GET /analytics/overview"), [=](const RecordedRequest&) {
            return FakeReply::json(QJsonObject{{"revenue", revenue},
                                               {"orderCount", receipts},
                                               {"aov", aov},
                                               {"changes", QJsonObject{{"revenue", 12.5}, {"orderCount", -95.2}, {"aov", 0}}}});
        });
        testsupport::setScreenLanguage(lang);
        // The guard puts English back even when a failed check returns early. It is declared
        // before the host, so it runs after the host is gone.
        const auto restore = qScopeGuard([] { testsupport::setScreenLanguage("en"); });
        auto* screen = new DashboardScreen;
        testsupport::BesideMenuHost host(screen, width, 1000);
        QVERIFY(loaded(*screen));
        // The desktop page may not exist yet when the condition is first tried, hence the null
        // check.
        QVERIFY(waitFor([&] { return screen->pcPage() && screen->pcPage()->loadsFinished() >= 1; }));
        settle(100);
        QStringList values;
        for (auto* t : screen->pcPage()->findChildren<kit::TextLine*>(QStringLiteral("figureValue"))) values << t->text();
        const QString currency = core::Session::instance().currency();
        // The third figure is compared with itself, which leaves it unchecked because this test
        // does not fix its value. value(2) also copes with a short list, and the comparison then
        // fails on length instead of reading out of range.
        QCOMPARE(values, (QStringList{core::formatMoney(revenue, currency), core::groupDigits(receipts), values.value(2),
                                      core::formatMoney(aov, currency)}));
        const auto pills = screen->pcPage()->findChildren<kit::Pill*>(QStringLiteral("changePill"));
        // Four figures but three pills: the overview answer carries changes for revenue, order
        // count and average only. The zero change still gets its pill.
        QCOMPARE(pills.size(), 3);
        // A pill whose shown text differs from its full text has been shortened.
        for (const kit::Pill* pill : pills) QCOMPARE(pill->shownText(), pill->text());
        int figures = 0;
        const QStringList problems = testsupport::figureProblems(screen->pcPage(), {}, &figures);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        // Requires that at least four figures were examined, so an empty problem list cannot come
        // from finding nothing to check.
        QVERIFY2(figures >= 4, qPrintable(QString::number(figures)));
        // Images are kept for both Arabic widths and for the other languages at 1280 only, eight
        // of the twelve rows.
        if (lang == "ar" || width == 1280)
            QVERIFY(host.window->grab().save(QDir(testsupport::screensDir())
                                                 .filePath(QStringLiteral("dashboard_figures_%1_%2_%3.png")
                                                               .arg(lang)
                                                               .arg(width)
                                                               .arg(QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), 2)))));
    }

    // A cashier with the sales permission: three requests, no order or stock parts.
    void desktopCashier()
    {
        Env env(1, QJsonArray{"pos", "sales"});
        DashboardScreen screen;
        screen.resize(1280, 1000);
        screen.show();
        QVERIFY(loaded(screen));
        QVERIFY(waitFor([&] { return screen.pcPage() && screen.pcPage()->loadsFinished() >= 1; }));
        settle(100);
        // Counts everything except the summary and sign-in requests, so an extra request to any
        // other path fails the test, not just one to the order or stock paths.
        int sent = 0;
        for (const RecordedRequest& r : env.server.requests())
            if (!r.path.endsWith(QLatin1String("/dashboard")) && !r.path.contains(QLatin1String("/auth/"))) ++sent;
        QCOMPARE(sent, 3);
        DashboardPc* pc = screen.pcPage();
        QVERIFY(pc->findChild<QWidget*>(QStringLiteral("pcNewSale")));
        QVERIFY(!pc->findChild<QWidget*>(QStringLiteral("pcNewOrder")));
        QVERIFY(!pc->findChild<QWidget*>(QStringLiteral("attention_inventory")));
        QVERIFY(pc->findChild<QWidget*>(QStringLiteral("noOrdersToday")));
        QVERIFY(!testsupport::grabToPng(&screen, QStringLiteral("dashboard_desktop_cashier")).isEmpty());
    }

    // Seven due today: the tile says 7, the table lists 5; unpaid orders in the attention card.
    void desktopDeliveries()
    {
        Env env;
        // One handler serves both order requests and tells them apart by openOnly. Of the two open
        // orders, the first has only a refunded payment and counts as unpaid; the second is marked
        // paid without listing payments and does not. That gives the 1 expected below.
        env.overrides.insert(QStringLiteral("GET /orders"), [](const RecordedRequest& r) {
            if (r.query.queryItemValue(QStringLiteral("openOnly")) == QLatin1String("true"))
                return FakeReply::json(QJsonDocument::fromJson("{\"data\":["
"                    {\"total\":100,\"payments\":[{\"amount\":50,\"status\":\"refunded\"}]},"
"                    {\"total\":100,\"paymentStatus\":\"paid\"}]}").object());
            QJsonArray data;
            // Five rows are sent with a total of 7, so the tile must use the total and not the
            // number of rows.
            for (int i = 0; i < 5; ++i)
                data.append(QJsonObject{{"number", QStringLiteral("A-%1").arg(i)}, {"customerName", "Malika"}, {"status", "confirmed"},
                                        {"deliveryTimeSlot", "14:00-16:00"},
                                        {"items", QJsonArray{QJsonObject{{"productName", "Rose"}, {"quantity", 3}}, QJsonObject{}, QJsonObject{}}}});
            return FakeReply::json(QJsonObject{{"data", data}, {"total", 7}});
        });
        env.overrides.insert(QStringLiteral("GET /inquiries/unread-count"), [](const RecordedRequest&) {
            return FakeReply::json(QJsonObject{{"count", 4}});
        });
        DashboardScreen screen;
        screen.resize(1280, 1000);
        screen.show();
        QVERIFY(loaded(screen));
        QVERIFY(waitFor([&] { return screen.pcPage() && screen.pcPage()->loadsFinished() >= 1; }));
        settle(100);
        DashboardPc* pc = screen.pcPage();
        QCOMPARE(pc->state().deliveriesTotal, 7);
        QCOMPARE(pc->findChildren<QWidget*>(QStringLiteral("deliveryRow")).size(), 5);
        QStringList figures;
        for (auto* t : pc->findChildren<kit::TextLine*>(QStringLiteral("figureValue"))) figures << t->text();
        QCOMPARE(figures.value(2), QStringLiteral("7"));
        const QStringList shown = texts(pc);
        // The first item is written out with its quantity, and the other two, though empty
        // objects, are counted as +2.
        QVERIFY(shown.contains(QStringLiteral("Rose × 3 +2")));
        QVERIFY(shown.contains(tx("v4_today") + QStringLiteral(", 14:00-16:00")));
        QStringList counts;
        for (auto* t : pc->findChildren<kit::TextLine*>(QStringLiteral("attentionCount"))) counts << t->text();
        // The second count is the unread inquiries and the third the unpaid orders. The first is
        // left unchecked because this test does not set its data.
        QCOMPARE(counts.size(), 3);
        QCOMPARE(counts[1], QStringLiteral("4"));
        QCOMPARE(counts[2], QStringLiteral("1"));
        testsupport::grabToPng(&screen, QStringLiteral("dashboard_desktop_deliveries"));
    }

    // The home tab comes from the registry once the feature is installed.
    void registered()
    {
        Env env;
        // Registration has to come before the lookups, which read the shared registry.
        reports::registerFeature();
        QVERIFY(!shell::features::isPlaceholder(QStringLiteral("home")));
        // The screen is created without a parent here, so the unique_ptr deletes it, and does so
        // before the environment goes.
        std::unique_ptr<QWidget> page(shell::features::tabScreen(QStringLiteral("home"), {}));
        QVERIFY(qobject_cast<DashboardScreen*>(page.get()));
    }

    void arabic()
    {
        Env env;
        // Language and direction are set before the screen is built, so it is created and laid out
        // right to left from the start.
        core::setUiLanguage(QStringLiteral("ar"));
        QApplication::setLayoutDirection(Qt::RightToLeft);
        DashboardScreen screen;
        screen.resize(899, 1400);
        screen.show();
        QVERIFY(loaded(screen));
        settle(100);
        QVERIFY(texts(&screen).contains(tx("home_recent_sales")));
        testsupport::grabToPng(&screen, QStringLiteral("dashboard_narrow_ar"));
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }
};

// The class is declared in a source file, so the generated meta-object code has to be included
// below it; without that the Q_OBJECT class would not link.
KESTROVA_TEST(DashboardScreensTest)

#include "test_dashboard_screens.moc"
