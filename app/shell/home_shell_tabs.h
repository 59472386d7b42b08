#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace shell {

// One row of the home shell's tab table.
struct TabSpec {
    QString key;
    char32_t icon = 0;
    QString labelKey;   // translation key of the label
    bool split = false; // the screen sits in a split view keyed by the tab key, pane 460
};

// The fixed table of every tab the shell knows, in the shell's order.
const QList<TabSpec>& tabTable();

// The row of a key; a key outside the table is shown as the More screen.
const TabSpec& tabSpec(const QString& key);

// What decides which tabs a user sees.
struct TabInputs {
    QStringList sessionTabs;    // Session::tabs()
    bool shiftsEnabled = false; // the shop's settings have "shiftsEnabled" true
    bool flowerShop = false;    // the organisation's "storeType" is "flowers"
    bool homeAllowed = false;   // the home dashboard may be shown
};

// The visible tabs in table order: a row is kept when its key is among the
// session's tabs and its own rule allows it ("more" only as the single
// session tab, "shifts" only with shifts enabled, "bouquets" only for flower
// shops); "home" is inserted after "till" (or first without it) when the
// dashboard is allowed.
QList<TabSpec> visibleTabs(const TabInputs& inputs);

// The selected position for a stored index: clamped to the list, 0 for an
// empty list.
int clampTabIndex(int index, int count);

// The translated label of a tab key.
QString tabLabel(const QString& key);

}  // namespace shell
