/*
 * Connects the bouquet widgets to the shell and the catalog through factory callbacks, so that
 * those parts can open them without naming their classes. A widget is built when its callback
 * runs, not at registration, and the factories return it without a parent, so the caller has to
 * take it over.
 */
#include "bouquets/feature.h"

#include "bouquets/bouquets_screen.h"
#include "bouquets/generated_bouquets.h"
#include "bouquets/listing_screen.h"
#include "bouquets/recipe_inline.h"

#include "catalog/product_edit_screen.h"
#include "core/translations.h"
#include "core/session.h"
#include "kit/detached.h"
#include "kit/navigator.h"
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
    // The product editor's usage card opens the listings that use a product.
    catalog::setListingOpener([](QWidget* context, const QString& listingId) {
        kit::detach(context, [context, listingId]() -> QCoro::Task<> {
            auto pushed = kit::AppRoute::push(context, new BouquetListingScreen(listingId), kit::AppRoute::detailWidth);
            co_await std::move(pushed);
        });
    });
    // Only flower shops have generated bouquets.
    shell::features::setGeneratedBouquetsFactory([](const QString& orderId) -> QWidget* {
        // The shop type is checked on each call, so the answer follows the current session.
        // Callers must accept a null widget here and then show no card.
        if (!core::Session::instance().isFlowerShop()) return nullptr;
        return new GeneratedBouquetsCard(orderId);
    });
}

}  // namespace bouquets
