#include "till/till_hooks.h"

#include "core/translations.h"
#include "kit/navigator.h"
#include "shell/feature_registry.h"

namespace till {

namespace {

void openHeldPlaceholder(QWidget* context, Cart& cart)
{
    QWidget* page = shell::features::featurePage(QStringLiteral("held_sales"), &cart, 0xE086,
                                                 core::tr(QStringLiteral("v3_held_receipts")));
    (void)kit::AppRoute::push(context, page, kit::AppRoute::detailWidth);
}

}  // namespace

TillHooks& hooks()
{
    static TillHooks h{
        .showHeld = openHeldPlaceholder,
        .hold = openHeldPlaceholder,
        .heldCount = [] { return 0; },
        .refreshHeld = [] {},
    };
    return h;
}

}  // namespace till
