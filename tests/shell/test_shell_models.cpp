// The home shell's rules without widgets: which tabs a user sees, when a
// staleness signal re-creates the page, and how the side menu groups tabs.
#include "core/session.h"
#include "core/translations.h"
#include "fake_platform.h"
#include "run_task.h"
#include "shell/app_drawer_model.h"
#include "shell/home_shell_staleness.h"
#include "shell/home_shell_tabs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

using namespace shell;
using testsupport::runTask;

namespace {

// Keeps the order of the tabs, so a comparison of two key lists checks their order as well as
// their content.
QStringList keysOf(const QList<TabSpec>& tabs)
{
    // Comparing plain strings lets a failing QCOMPARE print the keys that differ.
    QStringList out;
    for (const TabSpec& t : tabs) out << t.key;
    return out;
}

// Turns "till home" into {"till", "home"}. Skipping empty parts means a doubled or trailing space
// adds no blank key.
QStringList split(const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

}  // namespace

// Qt Test runs each private slot as a test, pairs it with the slot of the same name ending in
// _data, and calls init() and cleanup() around every data row. The session is a process-wide
// singleton, so rows stay independent only because cleanup() signs out.
class ShellModelsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::FakePlatform> fake;

private Q_SLOTS:
    void init() { fake = std::make_unique<testsupport::FakePlatform>(); }
    void cleanup()
    {
        // The singleton outlives the fake, so sign-out comes first, while the platform created by
        // init() still exists. Without it, one row's user would still be signed in for the next.
        runTask(core::Session::instance().signOut());
        fake.reset();
    }

    void tableShape()
    {
        QCOMPARE(tabTable().size(), 18);
        QCOMPARE(tabSpec("settings").labelKey, QStringLiteral("nav_settings"));
        QCOMPARE(tabSpec("orders").icon, tabSpec("purchases").icon);
        // An unknown key yields the "more" spec rather than an error, so a mistyped key shows up
        // only as the wrong tab.
        QCOMPARE(tabSpec("no-such-tab").key, QStringLiteral("more"));
        // This local hides the split() helper for the rest of the function, which is why the
        // expected list below is written out.
        QStringList split;
        for (const TabSpec& t : tabTable())
            if (t.split) split << t.key;
        QCOMPARE(split, QStringList({"orders", "sales", "customers", "inquiries"}));
    }

    // Every tab's label differs from the others in every language.
    void tabLabelsDiffer()
    {
        const core::TranslationTable& table = core::translationTable();
        for (const char* lang : {"ru", "uz", "en", "es", "pt", "tr", "ar", "id", "vi", "fr"}) {
            // Declared inside the language loop: the same word may appear in two languages, but
            // not twice in one.
            QHash<QString, QString> seen;  // folded label -> tab key
            for (const TabSpec& t : tabTable()) {
                const QString label = table.lookup(t.labelKey, QLatin1String(lang));
                // Folding makes labels that differ only in case, such as "Orders" and "ORDERS",
                // count as a clash.
                const QString folded = label.toCaseFolded();
                QVERIFY2(!seen.contains(folded), qPrintable(QStringLiteral("%1: tabs %2 and %3 both read \"%4\"")
                                                                .arg(QLatin1String(lang), seen.value(folded), t.key, label)));
                seen.insert(folded, t.key);
            }
        }
    }

    // The visible tabs of a signed-in user, from the session's role or
    // permission list, the shop's type and its shift setting.
    void tabsPerRole_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QString>("storeType");
        QTest::addColumn<bool>("shifts");
        QTest::addColumn<QStringList>("expected");
        // All 17 keys in display order. The next row expects 15 of them, since a shop of another
        // type loses bouquets and the switched-off setting removes shifts.
        const QStringList ownerFlowers = split(
            "till home orders products sales bouquets inventory stocktakes purchases suppliers expenses shifts customers "
            "inquiries analytics reports settings");
        QTest::newRow("owner, flower shop, shifts") << QByteArray(R"({"role":"owner"})") << "flowers" << true << ownerFlowers;
        QTest::newRow("owner, other shop, no shifts")
            << QByteArray(R"({"role":"owner"})") << "retail" << false
            << split("till home orders products sales inventory stocktakes purchases suppliers expenses customers inquiries "
                     "analytics reports settings");
        QTest::newRow("manager has no settings")
            << QByteArray(R"({"role":"manager"})") << "flowers" << false
            << split("till home orders products sales bouquets inventory stocktakes purchases suppliers expenses customers "
                     "inquiries analytics reports");
        // Shifts are switched on here, yet the cashier role gains no shifts tab: the setting can
        // hide that tab but does not grant it.
        QTest::newRow("cashier sees only the till") << QByteArray(R"({"role":"cashier"})") << "flowers" << true
                                                    << split("till");
        QTest::newRow("warehouse") << QByteArray(R"({"role":"warehouse"})") << "flowers" << true
                                   << split("products stocktakes");
        // A permission list replaces the role's tabs instead of adding to them. This cashier loses
        // the till, which the role alone would give.
        QTest::newRow("permission list with sales: home without till first")
            << QByteArray(R"({"role":"cashier","permissions":["sales","customers"]})") << "retail" << false
            << split("home sales customers");
        // The "pos" permission opens the tab whose key is "till"; permission names and tab keys
        // are not always the same.
        QTest::newRow("permission list with pos and analytics: home second")
            << QByteArray(R"({"role":"cashier","permissions":["pos","analytics"]})") << "retail" << false
            << split("till home analytics");
        // One permission can open two tabs: stocktakes brings products along. The owner role adds
        // nothing once a list is present.
        QTest::newRow("stocktakes permission") << QByteArray(R"({"role":"owner","permissions":["stocktakes"]})") << "retail"
                                               << false << split("products stocktakes");
        // An empty list differs from a missing one. Missing means the role decides; empty means no
        // permissions, and the More screen stands in.
        QTest::newRow("empty permission list: the More screen alone")
            << QByteArray(R"({"role":"owner","permissions":[]})") << "retail" << false << split("more");
        // Unlike the empty list above, a list whose only tab is hidden gets no More screen, so
        // callers must cope with zero tabs.
        QTest::newRow("only shifts while shifts are off: no tab")
            << QByteArray(R"({"role":"owner","permissions":["shifts"]})") << "retail" << false << QStringList();
        QTest::newRow("only shifts while shifts are on")
            << QByteArray(R"({"role":"owner","permissions":["shifts"]})") << "retail" << true << split("shifts");
        // The shop type overrules the permission, so only the till is left. Shifts are on but not
        // in the list, so they stay out too.
        QTest::newRow("bouquets permission outside a flower shop")
            << QByteArray(R"({"role":"owner","permissions":["bouquets","pos"]})") << "retail" << true << split("till");
    }
    void tabsPerRole()
    {
        QFETCH(QByteArray, user);
        QFETCH(QString, storeType);
        QFETCH(bool, shifts);
        QFETCH(QStringList, expected);
        QJsonObject answer;
        answer.insert("token", "t");
        // A typing error in a row's JSON would give an empty user object here, not a parse
        // failure, and would surface later as a wrong tab list.
        answer.insert("user", QJsonDocument::fromJson(user).object());
        answer.insert("org", QJsonObject{{"id", "o1"}, {"name", "Lola"}, {"storeType", storeType}});
        core::Session& session = core::Session::instance();
        runTask(session.signIn(answer));
        // Built after sign-in because the tabs and the shop type are read from the session. The
        // shifts flag comes straight from the row.
        const TabInputs in{session.tabs(), shifts, session.isFlowerShop(), core::homeAllowed()};
        QCOMPARE(keysOf(visibleTabs(in)), expected);
    }

    void clampsTheSelection_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expected");
        QTest::newRow("inside") << 2 << 5 << 2;
        QTest::newRow("past the end falls back to the last") << 7 << 5 << 4;
        // The result is 0 even though an empty list has no item 0, so a caller must check the
        // count before using the index.
        QTest::newRow("empty list") << 3 << 0 << 0;
        QTest::newRow("negative") << -1 << 3 << 0;
    }
    void clampsTheSelection()
    {
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(int, expected);
        QCOMPARE(clampTabIndex(index, count), expected);
    }

    // changeAfterMs: when the changed request started, after the page's
    // baseline; sinceRefreshMs: time since the previous refresh (none: never).
    void staleness_data()
    {
        QTest::addColumn<qint64>("changeAfterMs");
        // -1 means no earlier refresh; zero or more makes the test perform one first.
        QTest::addColumn<qint64>("sinceRefreshMs");
        QTest::addColumn<int>("blocker");  // 0 none, 1 unmounted, 2 text focus, 3 covered, 4 page pushed
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("change at the baseline") << qint64(0) << qint64(-1) << 0 << true;
        // The window includes its end: 5000 ms after the baseline still refreshes, 5100 ms does
        // not.
        QTest::newRow("5.0 s after the baseline") << qint64(5000) << qint64(-1) << 0 << true;
        QTest::newRow("5.1 s after the baseline") << qint64(5100) << qint64(-1) << 0 << false;
        // A change 30 s before the baseline counts as well; the 5 s limit applies only to later
        // changes.
        QTest::newRow("change before the baseline") << qint64(-30000) << qint64(-1) << 0 << true;
        QTest::newRow("19.9 s after a refresh") << qint64(0) << qint64(19900) << 0 << false;
        QTest::newRow("20 s after a refresh") << qint64(0) << qint64(20000) << 0 << true;
        QTest::newRow("unmounted") << qint64(0) << qint64(-1) << 1 << false;
        QTest::newRow("text field focused") << qint64(0) << qint64(-1) << 2 << false;
        QTest::newRow("dialog over the shell") << qint64(0) << qint64(-1) << 3 << false;
        QTest::newRow("page pushed under the header") << qint64(0) << qint64(-1) << 4 << false;
    }
    void staleness()
    {
        QFETCH(qint64, changeAfterMs);
        QFETCH(qint64, sinceRefreshMs);
        QFETCH(int, blocker);
        QFETCH(bool, refreshes);
        QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(10, 0));
        // The gate starts an hour early so that pageShown() has to move the baseline. In rows with
        // an earlier refresh, a baseline left behind would put that change 3600 s past it and the
        // first decide() would refuse.
        StalenessGate gate(now.addSecs(-3600));
        gate.pageShown(now);
        if (sinceRefreshMs >= 0) {
            QVERIFY(gate.decide(now, {}, now));  // the first refresh needs no wait
            // Time is passed in, never waited for: 19900 moves the clock from 10:00:00 to
            // 10:00:19.9.
            now = now.addMSecs(sinceRefreshMs);
        }
        // Read after the optional first refresh, because an accepted refresh moves the baseline.
        const QDateTime baseline = gate.pageSince();
        const int before = gate.refreshCount();
        StalenessGate::Blockers b;
        // At most one blocker is set per row, so a refusal points to that blocker alone.
        b.unmounted = blocker == 1;
        b.textFocus = blocker == 2;
        b.covered = blocker == 3;
        b.pagePushed = blocker == 4;
        QCOMPARE(gate.decide(baseline.addMSecs(changeAfterMs), b, now), refreshes);
        // A refused signal must leave both the counter and the baseline untouched; an accepted one
        // adds one and moves the baseline to now.
        QCOMPARE(gate.refreshCount(), before + (refreshes ? 1 : 0));
        QCOMPARE(gate.pageSince(), refreshes ? now : baseline);
        if (refreshes) QCOMPARE(gate.lastRefresh(), now);
    }

    // A refresh moves the baseline: a change that started before it is
    // still in the window, one 5.1 s after it is not.
    void refreshMovesTheBaseline()
    {
        const QDateTime t0(QDate(2026, 3, 2), QTime(10, 0));
        StalenessGate gate(t0);
        // Accepted at 3 s, so the baseline moves from 0 s to 3 s.
        QVERIFY(gate.decide(t0.addSecs(2), {}, t0.addSecs(3)));
        // The change at 8.1 s lies 5.1 s past the new baseline. Deciding at 40 s, 37 s after the
        // refresh, rules out the 20 s spacing as the reason for the refusal.
        QVERIFY(!gate.decide(t0.addMSecs(3000 + 5100), {}, t0.addSecs(40)));
        // 8.0 s is exactly 5 s past the moved baseline; measured from the old one it would be
        // refused. The refusal just before did not use up the spacing either.
        QVERIFY(gate.decide(t0.addMSecs(3000 + 5000), {}, t0.addSecs(40)));
        QCOMPARE(gate.refreshCount(), 2);
    }

    void drawerGroups_data()
    {
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<QStringList>("groups");  // "title:key@position,..." per group
        // The number after @ is the index in the visible list, not the place in the menu: home is
        // drawn first but keeps position 1. Settings, at index 9, is in no group because
        // drawerSettingsEntry() handles it.
        QTest::newRow("owner") << split("till home orders products sales bouquets shifts customers reports settings")
                               << QStringList{":home@1,till@0,orders@2,sales@4", "grp_goods:products@3,bouquets@5,shifts@6",
                                              ":customers@7,reports@8"};
        QTest::newRow("cashier") << split("till") << QStringList{":till@0"};
        // "more" gets no row, and a group without rows is left out, so the result is empty.
        QTest::newRow("only more") << split("more") << QStringList();
        QTest::newRow("goods only") << split("products stocktakes") << QStringList{"grp_goods:products@0,stocktakes@1"};
    }
    void drawerGroups()
    {
        QFETCH(QStringList, visible);
        QFETCH(QStringList, groups);
        QStringList got;
        // The shell:: prefix is required: this test slot has the same name and would otherwise
        // hide the function.
        for (const DrawerGroup& g : shell::drawerGroups(visible)) {
            QStringList rows;
            for (const DrawerRow& r : g.rows) rows << r.key + "@" + QString::number(r.position);
            got << g.titleKey + ":" + rows.join(",");
        }
        QCOMPARE(got, groups);
    }

    void drawerSettingsEntry()
    {
        // Settings is third in the list, hence position 2.
        const DrawerSettingsEntry tab = shell::drawerSettingsEntry(split("till home settings"));
        QVERIFY(tab.isTab);
        QCOMPARE(tab.position, 2);
        QCOMPARE(tab.labelKey, QStringLiteral("nav_settings"));
        QCOMPARE(tab.icon, char32_t(0xE154));
        // Without a settings tab the entry remains, with another label and icon. Its position is
        // not checked, so test isTab before using it.
        const DrawerSettingsEntry more = shell::drawerSettingsEntry(split("till"));
        QVERIFY(!more.isTab);
        QCOMPARE(more.labelKey, QStringLiteral("settings_group"));
        QCOMPARE(more.icon, char32_t(0xE29A));
    }

    void compactRows()
    {
        // 950 is the first value that is not compact; rows grow from 36 to 40 there.
        QVERIFY(drawerCompact(949));
        QVERIFY(!drawerCompact(950));
        QCOMPARE(drawerRowHeight(drawerCompact(949)), 36);
        QCOMPARE(drawerRowHeight(drawerCompact(950)), 40);
    }
};

QTEST_MAIN(ShellModelsTest)
#include "test_shell_models.moc"
