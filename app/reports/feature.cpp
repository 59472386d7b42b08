/*
 * Hands the shell and the analytics screen one factory per page or card, so nothing is built here
 * and no state is kept between calls.
 */
#include "reports/feature.h"

#include "reports/ai_insights_pc.h"
#include "reports/dashboard_screen.h"
#include "reports/reports_screen.h"

#include "analytics/analytics_hooks.h"
#include "shell/feature_registry.h"

namespace reports {

void registerFeature()
{
    shell::features::setTabFactory(QStringLiteral("home"), [](const shell::FeatureContext& context) -> QWidget* {
        // The home page alone uses the context, taking its openTab callback to move to other tabs.
        return new DashboardScreen(context.openTab);
    });
    shell::features::setTabFactory(QStringLiteral("reports"), [](const shell::FeatureContext&) -> QWidget* {
        return new ReportsScreen;
    });
    analytics::setAiPageFactory([](const shell::FeatureContext&) -> QWidget* { return new AiTabPage; });
    analytics::setInsightCardFactory(aiInsightCard);
}

}  // namespace reports
