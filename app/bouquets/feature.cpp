#include "bouquets/feature.h"

#include "bouquets/bouquets_screen.h"
#include "bouquets/generated_bouquets.h"
#include "bouquets/recipe_inline.h"

#include "core/translations.h"
#include "core/session.h"
#include "shell/feature_registry.h"

namespace bouquets {

void registerFeature()
{
    shell::features::setTabFactory(QStringLiteral("bouquets"),
                                   [](const shell::FeatureContext&) -> QWidget* { return new BouquetsScreen; });
    shell::features::setRecipeInlineFactory(
        [](const std::optional<QString>& compositeId, const std::optional<QString>& listingId, const QJsonArray& snapshot) -> QWidget* {
            return new RecipeInline(compositeId, listingId, snapshot);
        });
    // Only flower shops have generated bouquets.
    shell::features::setGeneratedBouquetsFactory([](const QString& orderId) -> QWidget* {
        if (!core::Session::instance().isFlowerShop()) return nullptr;
        return new GeneratedBouquetsCard(orderId);
    });
}

}  // namespace bouquets
