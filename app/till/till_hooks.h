#pragma once

#include "till/cart.h"

#include <QWidget>

#include <functional>

namespace till {

// The held sales as the till screen and its receipt panel reach them. Until
// the held sales are installed here, the held list and the hold dialog open
// the feature registry's placeholder page for "held_sales".
struct TillHooks {
    std::function<void(QWidget* context, Cart& cart)> showHeld;
    std::function<void(QWidget* context, Cart& cart)> hold;
    std::function<int()> heldCount;
    std::function<void()> refreshHeld;
};

// The process's hooks; every member is set (placeholders by default).
TillHooks& hooks();

}  // namespace till
