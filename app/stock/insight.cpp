#include "stock/stock_tab.h"

#include "core/translations.h"
#include "kit/navigator.h"
#include "shell/home_shell_parts.h"
#include "stock/stock_widgets.h"

namespace stock {

// The AI insight dialog belongs to the reports feature; until it is in the
// application the button opens a page that names it.
void openInventoryInsight(QWidget* context, const QString& locationId)
{
    Q_UNUSED(locationId);
    QWidget* page = shell::namedPlaceholderPage(glyph::sparkles, core::tr(QStringLiteral("an_ai_btn_inventory")), true);
    auto pushed = kit::AppRoute::push(context, page, kit::AppRoute::detailWidth);
    Q_UNUSED(pushed);
}

}  // namespace stock
