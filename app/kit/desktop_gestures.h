#pragma once

#include <QModelIndex>
#include <QPoint>

#include <functional>

class QAbstractButton;
class QAbstractItemView;
class QWidget;

namespace kit {

// The desktop's stand-ins for touch gestures, the same on every screen.

// Pull to refresh: F5 anywhere on the page and a visible refresh button
// (the returned one; put it in the page's toolbar) both run `refresh`. The
// page may disable the button while a load runs; F5 then does nothing.
QAbstractButton* installRefresh(QWidget* page, std::function<void()> refresh);

// Long press: the context menu, opened by a right click or the menu key
// (Shift+F10 as well). `show` gets the global position to open a menu at:
// the pointer for a click, the widget's centre for the keyboard.
void installContextMenu(QWidget* widget, std::function<void(const QPoint& globalPos)> show);

// The same for the rows of a list or table: `show` gets the row under the
// pointer, or the current row for the keyboard; nothing happens outside a
// row.
void installRowContextMenu(QAbstractItemView* view,
                           std::function<void(const QModelIndex& index, const QPoint& globalPos)> show);

}  // namespace kit
