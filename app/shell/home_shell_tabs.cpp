/*
 * Holds the fixed tab table and derives from it the tabs a session sees, their labels and a valid
 * selected position. Lookups by key and the visible list both read the one table, so its row order
 * is the order on screen, apart from "home", which is placed separately.
 */
#include "shell/home_shell_tabs.h"

#include "core/translations.h"

#include <algorithm>

namespace shell {

const QList<TabSpec>& tabTable()
{
    // "more" has to stay the last row, because tabSpec() answers an unknown key with table.last().
    static const QList<TabSpec> table = {
        {QStringLiteral("till"), 0xE1BC, QStringLiteral("till"), false},
        {QStringLiteral("home"), 0xE1C1, QStringLiteral("home"), false},
        {QStringLiteral("orders"), 0xE194, QStringLiteral("orders"), true},
        {QStringLiteral("products"), 0xE129, QStringLiteral("products"), false},
        {QStringLiteral("sales"), 0xE3D3, QStringLiteral("sales"), true},
        {QStringLiteral("bouquets"), 0xE2D4, QStringLiteral("bouquets"), false},
        {QStringLiteral("inventory"), 0xE3E6, QStringLiteral("inventory"), false},
        {QStringLiteral("stocktakes"), 0xE219, QStringLiteral("stocktakes"), false},
        {QStringLiteral("purchases"), 0xE194, QStringLiteral("purchases"), false},
        {QStringLiteral("suppliers"), 0xE290, QStringLiteral("suppliers"), false},
        {QStringLiteral("expenses"), 0xE190, QStringLiteral("expenses"), false},
        {QStringLiteral("shifts"), 0xE087, QStringLiteral("shifts"), false},
        {QStringLiteral("customers"), 0xE1A4, QStringLiteral("customers"), true},
        {QStringLiteral("inquiries"), 0xE0F7, QStringLiteral("inquiries"), true},
        {QStringLiteral("analytics"), 0xE2A3, QStringLiteral("analytics"), false},
        {QStringLiteral("reports"), 0xE0CC, QStringLiteral("reports"), false},
        {QStringLiteral("settings"), 0xE154, QStringLiteral("nav_settings"), false},
        {QStringLiteral("more"), 0xE29A, QStringLiteral("more"), false},
    };
    return table;
}

const TabSpec& tabSpec(const QString& key)
{
    const QList<TabSpec>& table = tabTable();
    const auto found = std::find_if(table.cbegin(), table.cend(), [&](const TabSpec& t) { return t.key == key; });
    return found != table.cend() ? *found : table.last();
}

QList<TabSpec> visibleTabs(const TabInputs& in)
{
    QList<TabSpec> out;
    for (const TabSpec& row : tabTable()) {
        // "home" is skipped even when the session lists it; the insertion below is its one way in,
        // so it can't appear twice.
        if (row.key == QLatin1String("home") || !in.sessionTabs.contains(row.key)) continue;
        // The size is that of the session's list, not of `out`: {"more"} keeps the row, {"till",
        // "more"} drops it.
        if (row.key == QLatin1String("more") && in.sessionTabs.size() != 1) continue;
        if (row.key == QLatin1String("shifts") && !in.shiftsEnabled) continue;
        if (row.key == QLatin1String("bouquets") && !in.flowerShop) continue;
        out << row;
    }
    if (in.homeAllowed) {
        // Session tabs {"sales", "till"} give till, sales in table order, and home goes in at 1:
        // till, home, sales. Without till it goes in at 0.
        const bool tillFirst = !out.isEmpty() && out.first().key == QLatin1String("till");
        out.insert(tillFirst ? 1 : 0, tabSpec(QStringLiteral("home")));
    }
    return out;
}

int clampTabIndex(int index, int count)
{
    // std::clamp needs its upper bound not below the lower one, and an empty list would make that
    // bound -1.
    if (count <= 0) return 0;
    return std::clamp(index, 0, count - 1);
}

QString tabLabel(const QString& key) { return core::tr(tabSpec(key).labelKey); }

}  // namespace shell
