/*
 * Supplies the shell's tab screens and shared parts, and lets features put their own factories in
 * place of several of them. A setter moves a factory into a static slot or the tab table, and the
 * matching screen function looks there on each call, so a new factory affects later calls and not
 * widgets already made. Where no factory is set, the caller gets a built-in screen, a placeholder
 * page or null, depending on the part.
 */
#include "shell/feature_registry.h"

#include "shell/update_controls.h"
#include "core/translations.h"
#include "shell/home_shell_parts.h"
#include "shell/home_shell_tabs.h"
#include "shell/more_screen.h"
#include "shell/notification_bell.h"

#include <QHash>

namespace shell::features {

namespace {

// A static inside the function is made on first use, so a setter works even when it runs during
// the start-up of another source file. The other slots are built the same way.
QHash<QString, TabFactory>& overrides()
{
    static QHash<QString, TabFactory> table;
    return table;
}

EmbeddableFactory& profileFactory()
{
    static EmbeddableFactory factory;
    return factory;
}

PartFactory& bannerFactory()
{
    static PartFactory factory;
    return factory;
}

QWidget* placeholderTab(const QString& key)
{
    QWidget* page = namedPlaceholderPage(tabSpec(key).icon, tabLabel(key), false);
    page->setProperty("tabKey", key);
    return page;
}

// The built-in screen of each tab. A feature replaces its placeholder here
// when it lands (till, home, orders, products, sales, bouquets, inventory,
// stocktakes, purchases, suppliers, expenses, shifts, customers, inquiries,
// analytics, reports, settings).
QWidget* builtIn(const QString& key, const FeatureContext& context)
{
    Q_UNUSED(context);
    // A spec whose key differs from the one asked for means the key is unknown, so unknown keys
    // open the More screen just as "more" does.
    if (key == QLatin1String("more") || tabSpec(key).key != key) return new MoreScreen;
    return placeholderTab(key);
}

}  // namespace

QWidget* tabScreen(const QString& key, const FeatureContext& context)
{
    // A missing key yields an empty factory, which fails the test and falls through to the
    // built-in screen. The table hands out a copy, so the factory may itself change the table
    // while it runs.
    if (const TabFactory factory = overrides().value(key)) return factory(context);
    return builtIn(key, context);
}

bool isPlaceholder(const QString& key)
{
    // Presence alone is enough, because setTabFactory never stores an empty factory. The test
    // below mirrors the one in builtIn, and the two must change together.
    if (overrides().contains(key)) return false;
    return key != QLatin1String("more") && tabSpec(key).key == key;
}

QWidget* profileScreen(bool embedded)
{
    if (const EmbeddableFactory& factory = profileFactory()) return factory(embedded);
    return namedPlaceholderPage(0xE19F, core::tr(QStringLiteral("v3_my_profile")), !embedded);
}

EmbeddableFactory& printerSettingsFactory()
{
    static EmbeddableFactory factory;
    return factory;
}

QWidget* printerSettingsScreen(bool embedded)
{
    if (const EmbeddableFactory& factory = printerSettingsFactory()) return factory(embedded);
    return namedPlaceholderPage(0xE141, core::tr(QStringLiteral("printer")), !embedded);
}

QWidget* invitationsBanner()
{
    // Without a factory there is no banner and the result is null, so the caller has to check
    // before adding it to a layout.
    if (const PartFactory& factory = bannerFactory()) return factory();
    return nullptr;
}

void setPrinterSettingsFactory(EmbeddableFactory factory) { printerSettingsFactory() = std::move(factory); }

QWidget* notificationBell() { return new NotificationBell; }
QWidget* updateButton() { return new shell::UpdateButton; }
QWidget* updateStatusRow() { return new shell::UpdateStatusRow; }

void setProfileFactory(EmbeddableFactory factory) { profileFactory() = std::move(factory); }
void setInvitationsBannerFactory(PartFactory factory) { bannerFactory() = std::move(factory); }

void setTabFactory(const QString& key, TabFactory factory)
{
    // An empty factory removes the entry, which brings the built-in screen back.
    if (factory)
        overrides().insert(key, std::move(factory));
    else
        overrides().remove(key);
}

namespace {

RecipeInlineFactory& recipeInlineFactory()
{
    static RecipeInlineFactory factory;
    return factory;
}

GeneratedBouquetsFactory& generatedBouquetsFactory()
{
    static GeneratedBouquetsFactory factory;
    return factory;
}

}  // namespace

QWidget* recipeInline(const std::optional<QString>& compositeId, const std::optional<QString>& listingId,
                      const QJsonArray& snapshot)
{
    // The arguments go to the factory unchanged, absent ids included; with no factory set the
    // result is null, as for the bouquets card below.
    if (const RecipeInlineFactory& factory = recipeInlineFactory()) return factory(compositeId, listingId, snapshot);
    return nullptr;
}

QWidget* generatedBouquetsCard(const QString& orderId)
{
    if (const GeneratedBouquetsFactory& factory = generatedBouquetsFactory()) return factory(orderId);
    return nullptr;
}

void setRecipeInlineFactory(RecipeInlineFactory factory) { recipeInlineFactory() = std::move(factory); }
void setGeneratedBouquetsFactory(GeneratedBouquetsFactory factory) { generatedBouquetsFactory() = std::move(factory); }

}  // namespace shell::features
