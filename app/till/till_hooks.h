#pragma once

#include "till/cart.h"

#include <QWidget>

#include <functional>

namespace till {

// The held sales as the till screen and its receipt panel reach them: the
// held list, the hold dialog, the number of held sales and their refresh,
// over heldEnv() (held_dialog.h).
struct TillHooks {
    std::function<void(QWidget* context, Cart& cart)> showHeld;
    std::function<void(QWidget* context, Cart& cart)> hold;
    std::function<int()> heldCount;
    std::function<void()> refreshHeld;
};

// The process's hooks; every member is set (placeholders by default).
TillHooks& hooks();

}  // namespace till
