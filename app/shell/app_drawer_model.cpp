/*
 * Turns the keys of the visible tabs into the menu's groups and its settings entry, as plain data
 * without widgets. The order of groups and rows comes from a fixed table, while each position is
 * the key's index in the list passed in, so a caller must look positions up in that same list.
 */
#include "shell/app_drawer_model.h"

namespace shell {

const QList<DrawerGroupSpec>& drawerGroupSpecs()
{
    static const QList<DrawerGroupSpec> groups = {
        {QString(), {QStringLiteral("home"), QStringLiteral("till"), QStringLiteral("orders"), QStringLiteral("sales")}},
        {QStringLiteral("grp_goods"),
         {QStringLiteral("products"), QStringLiteral("bouquets"), QStringLiteral("inventory"), QStringLiteral("stocktakes"),
          QStringLiteral("purchases"), QStringLiteral("suppliers"), QStringLiteral("expenses"), QStringLiteral("shifts")}},
        {QString(),
         {QStringLiteral("customers"), QStringLiteral("inquiries"), QStringLiteral("analytics"), QStringLiteral("reports")}},
    };
    return groups;
}

QList<DrawerGroup> drawerGroups(const QStringList& visibleKeys)
{
    QList<DrawerGroup> out;
    for (const DrawerGroupSpec& spec : drawerGroupSpecs()) {
        DrawerGroup group{spec.titleKey, {}};
        for (const QString& key : spec.keys) {
            // For the visible keys "orders", "home" the first group gets home with position 1,
            // then orders with position 0; till gives -1 and is skipped.
            const int position = int(visibleKeys.indexOf(key));
            if (position >= 0) group.rows << DrawerRow{key, position};
        }
        if (!group.rows.isEmpty()) out << group;
    }
    return out;
}

DrawerSettingsEntry drawerSettingsEntry(const QStringList& visibleKeys)
{
    const int position = int(visibleKeys.indexOf(QStringLiteral("settings")));
    if (position >= 0) return {true, position, 0xE154, QStringLiteral("nav_settings")};
    return {false, -1, 0xE29A, QStringLiteral("settings_group")};
}

}  // namespace shell
