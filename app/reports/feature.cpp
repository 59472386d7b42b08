#include "reports/feature.h"

#include "reports/dashboard_screen.h"
#include "shell/feature_registry.h"

namespace reports {

void registerFeature()
{
    shell::features::setTabFactory(QStringLiteral("home"), [](const shell::FeatureContext& context) -> QWidget* {
        return new DashboardScreen(context.openTab);
    });
}

}  // namespace reports
