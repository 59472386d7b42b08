#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace shell {

// One tab row of the side menu: the tab's key and its position among the
// shell's visible tabs (what a tap selects).
struct DrawerRow {
    QString key;
    int position = -1;
};

// A group of the side menu with the rows it shows, in menu order.
struct DrawerGroup {
    QString titleKey;  // empty: no title
    QList<DrawerRow> rows;
};

// The three fixed groups of the side menu, each with its tab keys in menu order.
struct DrawerGroupSpec {
    QString titleKey;
    QStringList keys;
};
const QList<DrawerGroupSpec>& drawerGroupSpecs();

// The groups that have rows for these visible tab keys (in the shell's order);
// empty groups are left out. "settings" and "more" are in no group.
QList<DrawerGroup> drawerGroups(const QStringList& visibleKeys);

// The entry below the groups: the "settings" tab when it is visible, else
// the entry that opens the More screen.
struct DrawerSettingsEntry {
    bool isTab = false;   // selects the settings tab (else pushes the More screen)
    int position = -1;    // the settings tab's position when isTab
    char32_t icon = 0;
    QString labelKey;
};
DrawerSettingsEntry drawerSettingsEntry(const QStringList& visibleKeys);

// Compact rows below a window height of 950: 36 high instead of 40, and the
// settings and help entries scroll with the list.
inline constexpr int kDrawerCompactBelow = 950;
inline bool drawerCompact(int windowHeight) { return windowHeight < kDrawerCompactBelow; }
inline int drawerRowHeight(bool compact) { return compact ? 36 : 40; }

// Widths of the side menu.
inline constexpr int kDrawerWidth = 232;
inline constexpr int kDrawerCollapsedWidth = 76;

}  // namespace shell
