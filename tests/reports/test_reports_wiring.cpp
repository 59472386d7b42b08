/*
 * Checks that the reports tab opens a ReportsScreen, and that the analytics screen's AI page holds
 * either the insights or the reports, depending on the width. Qt Test runs initTestCase before the
 * other slots, so the feature is registered by the time tabs looks it up.
 */
#include "test_registry.h"
#include "reports_env.h"
#include "reports/ai_insights_pc.h"
#include "reports/feature.h"
#include "reports/reports_screen.h"

#include "analytics/analytics_screen.h"
#include "shell/feature_registry.h"
#include "shell_fixture.h"

#include <QtTest>

using namespace reports;
using namespace reportstest;

// The feature's pages where the shell and the analytics screen show them.
class ReportsWiringTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        shelltest::setUpTheme();
        reports::registerFeature();
    }

    void tabs()
    {
        Env env;
        QVERIFY(!shell::features::isPlaceholder(QStringLiteral("reports")));
        // The test owns the returned widget, and it is destroyed before env, which is declared
        // first.
        std::unique_ptr<QWidget> page(shell::features::tabScreen(QStringLiteral("reports"), {}));
        QVERIFY(qobject_cast<ReportsScreen*>(page.get()));
    }

    // The analytics screen's AI tab: the insights from 1000, the reports below.
    void analyticsAiTab_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("insights");
        QTest::newRow("desktop") << 1280 << true;
        QTest::newRow("narrow") << 800 << false;
    }
    void analyticsAiTab()
    {
        QFETCH(int, width);
        QFETCH(bool, insights);
        Env env;
        analytics::AnalyticsScreen screen;
        screen.resize(width, 900);
        screen.show();
        settle(50);
        screen.setCurrentIndex(7);
        settle(50);
        auto* page = qobject_cast<AiTabPage*>(screen.aiPage());
        // A failed cast ends the test here, before the checks below dereference page.
        QVERIFY(page);
        QCOMPARE(qobject_cast<AiInsightsPc*>(page->page()) != nullptr, insights);
        // Exactly one cast may succeed: at 800, insights is false, so the first must give null and
        // this one a ReportsScreen.
        QCOMPARE(qobject_cast<ReportsScreen*>(page->page()) != nullptr, !insights);
    }
};

KESTROVA_TEST(ReportsWiringTest)

#include "test_reports_wiring.moc"
