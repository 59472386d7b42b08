/*
 * Hands factories for the purchasing screens to the shell and to analytics, so a screen is built
 * when its factory is called and not at registration.
 */
#include "purchasing/feature.h"

#include "analytics/analytics_hooks.h"

#include "purchasing/purchase_form_screen.h"
#include "purchasing/purchases_screen.h"
#include "purchasing/suppliers_screen.h"

#include "shell/feature_registry.h"

namespace purchasing {

void registerFeature()
{
    shell::features::setTabFactory(QStringLiteral("purchases"), [](const shell::FeatureContext&) { return new PurchasesScreen; });
    shell::features::setTabFactory(QStringLiteral("suppliers"), [](const shell::FeatureContext&) { return new SuppliersScreen; });
    // The empty supplier id opens the form with no supplier chosen, just the suggested lines.
    analytics::setPurchaseFormFactory(
        [](const QList<QPair<QString, double>>& lines) -> QWidget* { return new PurchaseFormScreen(QString(), lines); });
}

QWidget* newPurchaseForm(const QString& supplierId, const QList<QPair<QString, double>>& presetLines)
{
    return new PurchaseFormScreen(supplierId, presetLines);
}

}  // namespace purchasing
