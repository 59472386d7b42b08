#include "shell/feature_registry.h"

#include "core/app_update_controls.h"
#include "core/translations.h"
#include "shell/home_shell_parts.h"
#include "shell/home_shell_tabs.h"
#include "shell/invitations_banner.h"
#include "shell/more_screen.h"
#include "shell/notification_bell.h"
#include "shell/profile_screen.h"

#include <QHash>

namespace shell::features {

namespace {

QHash<QString, TabFactory>& overrides()
{
    static QHash<QString, TabFactory> table;
    return table;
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
    if (key == QLatin1String("more") || tabSpec(key).key != key) return new MoreScreen;
    return placeholderTab(key);
}

}  // namespace

QWidget* tabScreen(const QString& key, const FeatureContext& context)
{
    if (const TabFactory factory = overrides().value(key)) return factory(context);
    return builtIn(key, context);
}

bool isPlaceholder(const QString& key)
{
    if (overrides().contains(key)) return false;
    return key != QLatin1String("more") && tabSpec(key).key == key;
}

QWidget* profileScreen(bool embedded) { return new ProfileScreen(embedded); }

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

void setPrinterSettingsFactory(EmbeddableFactory factory) { printerSettingsFactory() = std::move(factory); }

QWidget* invitationsBanner() { return new InvitationsBanner; }
QWidget* notificationBell() { return new NotificationBell; }
QWidget* updateButton() { return new core::UpdateButton; }
QWidget* updateStatusRow() { return new core::UpdateStatusRow; }

void setTabFactory(const QString& key, TabFactory factory)
{
    if (factory)
        overrides().insert(key, std::move(factory));
    else
        overrides().remove(key);
}

}  // namespace shell::features
