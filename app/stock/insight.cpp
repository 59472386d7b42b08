#include "stock/stock_tab.h"

#include "kit/detached.h"
#include "reports/ai_insights.h"

namespace stock {

// The AI insight dialog of the location's stock, from the reports feature.
void openInventoryInsight(QWidget* context, const QString& locationId)
{
    kit::detach(context, reports::showAiInsight(context, reports::AiInsight::inventory, locationId));
}

}  // namespace stock
