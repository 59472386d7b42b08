#include "root/features.h"

#include "account/feature.h"
#include "analytics/feature.h"
#include "bouquets/feature.h"
#include "catalog/feature.h"
#include "customers/feature.h"
#include "orders/feature.h"
#include "reports/feature.h"
#include "purchasing/feature.h"
#include "sales/feature.h"
#include "settings/feature.h"
#include "stock/feature.h"
#include "till/feature.h"

#include "kit/detached.h"
#include "purchasing/purchases_screen.h"
#include "reports/ai_insights.h"

// The features of the application. When a feature lands, add its header
// here and one line to the list below (and nothing else in this file):
//   #include "catalog/feature.h"   ...   catalog::registerFeature();

namespace root {

void registerFeatures()
{
    account::registerFeature();

    // One line per feature, in any order:
    analytics::registerFeature();
    bouquets::registerFeature();
    catalog::registerFeature();
    customers::registerFeature();
    orders::registerFeature();
    reports::registerFeature();
    purchasing::registerFeature();
    sales::registerFeature();
    settings::registerFeature();
    stock::registerFeature();
    till::registerFeature();

    linkFeatures();
}

void linkFeatures()
{
    // The purchase screens' AI button: the reports' insight dialog of what to
    // order (purchasing and reports do not use each other).
    purchasing::PurchasesScreen::setAiInsightOpener([](QWidget* context, const QString&) {
        kit::detach(context, reports::showAiInsight(context, reports::AiInsight::purchases));
    });
}

}  // namespace root
