#pragma once

#include <QJsonArray>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace shell {

// What a tab's screen may ask of the home shell.
struct FeatureContext {
    // Selects the visible tab with this key; nothing when none has it (the
    // dashboard's onOpenTab).
    std::function<void(const QString& key)> openTab;
    // The orders screen's new-order action: selects the till.
    std::function<void()> newOrder;
};

// The one place where the shell and its controls get the screens of the
// features: the page of every tab, and the pages and controls that the
// header, the profile sheet and the More screen show. A feature that is not
// in the application yet answers with a placeholder page that names it.
namespace features {

using TabFactory = std::function<QWidget*(const FeatureContext&)>;

// The screen of a tab, as the shell constructs it (without the split view
// that the shell puts around the split tabs). A key outside the table gives
// the More screen.
QWidget* tabScreen(const QString& key, const FeatureContext& context);

// Whether the tab's screen is still the placeholder.
bool isPlaceholder(const QString& key);

// The user's profile page: the content alone when embedded, else a page
// with its own bar.
QWidget* profileScreen(bool embedded);
// The receipt printer's settings, as a page with its own bar when not embedded.
QWidget* printerSettingsScreen(bool embedded);

// Header and page parts that other subsystems provide; none while missing
// (the invitations banner).
QWidget* invitationsBanner();
QWidget* notificationBell();
QWidget* updateButton();
QWidget* updateStatusRow();

// A sale's detail page for the sale id, for pushing as a route (a customer's
// purchase history, the home dashboard); a page naming the sales until the
// sales feature installs its screen.
QWidget* saleDetailScreen(const QString& saleId);

// Tests (and features that register at run time): replaces the screen of a
// tab; an empty factory restores the built-in one.
void setTabFactory(const QString& key, TabFactory factory);

// The layers and features above the shell install their pages here (the
// account its profile page and the invitations banner, the till the printer
// settings); an empty factory restores the placeholder (none for the banner).
using EmbeddableFactory = std::function<QWidget*(bool embedded)>;
using PartFactory = std::function<QWidget*()>;
void setProfileFactory(EmbeddableFactory factory);
void setInvitationsBannerFactory(PartFactory factory);
void setPrinterSettingsFactory(EmbeddableFactory factory);
using DetailFactory = std::function<QWidget*(const QString& id)>;
void setSaleDetailFactory(DetailFactory factory);

// Pages that one feature opens in another one (the till's order form) or
// parts it builds later: a placeholder page, with its own bar and named by
// the title, stands in while nothing is installed for the key. The subject
// is what the page works on (the till's cart for "order_form"), or none.
using PageFactory = std::function<QWidget*(QObject* subject)>;
void setPageFactory(const QString& key, PageFactory factory);
bool hasFeaturePage(const QString& key);
QWidget* featurePage(const QString& key, QObject* subject, char32_t icon, const QString& title);

// Parts of the bouquets feature that the sale and order details embed: the
// collapsible composition of a bouquet line (the composite's id or the
// listing's id, and the composition stored with the line) and the card of an
// order's (or a sale's) AI-generated bouquets. Both give none while the
// bouquets feature is missing; the card takes no space while empty.
using RecipeInlineFactory = std::function<QWidget*(const std::optional<QString>& compositeId,
                                                   const std::optional<QString>& listingId, const QJsonArray& snapshot)>;
using GeneratedBouquetsFactory = std::function<QWidget*(const QString& orderId)>;
QWidget* recipeInline(const std::optional<QString>& compositeId, const std::optional<QString>& listingId,
                      const QJsonArray& snapshot);
QWidget* generatedBouquetsCard(const QString& orderId);
void setRecipeInlineFactory(RecipeInlineFactory factory);
void setGeneratedBouquetsFactory(GeneratedBouquetsFactory factory);

}  // namespace features

}  // namespace shell
