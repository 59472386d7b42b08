#include "stock/stock_tab.h"

namespace stock {

void openInventoryInsight(QWidget* context, const QString& locationId)
{
    Q_UNUSED(context);
    Q_UNUSED(locationId);
}

}  // namespace stock
