/*
 * Connects the held-sales hooks to coroutines their callers do not wait for, asking heldEnv() anew
 * on each call.
 */
#include "till/till_hooks.h"

#include "kit/detached.h"
#include "till/held_dialog.h"
#include "till/held_sales.h"

#include <exception>

namespace till {

namespace {

// Failures end here because the hook drops the task, leaving no caller to catch them.
QCoro::Task<> refreshQuietly()
{
    try {
        auto refreshing = heldEnv().sales().refresh();
        co_await std::move(refreshing);
    } catch (const std::exception&) {
    }
}

}  // namespace

// Returned by reference, so a replaced member takes effect for later callers.
TillHooks& hooks()
{
    static TillHooks h{
        .showHeld = [](QWidget* context, Cart& cart) { kit::detach(context, showHeld(context, &cart, heldEnv())); },
        .hold = [](QWidget* context, Cart& cart) { kit::detach(context, holdDialog(context, &cart, heldEnv())); },
        .heldCount = [] { return heldEnv().sales().count(); },
        .refreshHeld = [] { refreshQuietly(); },
    };
    return h;
}

}  // namespace till
