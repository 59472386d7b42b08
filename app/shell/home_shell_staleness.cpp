/*
 * Tests blockers, change window and spacing in turn, each able to refuse; only a change passing
 * them all moves the baseline, last refresh and count.
 */
#include "shell/home_shell_staleness.h"

namespace shell {

bool StalenessGate::decide(const QDateTime& changeAt, const Blockers& b, const QDateTime& now)
{
    if (b.unmounted || b.textFocus) return false;
    if (changeAt.isValid() && pageSince_.msecsTo(changeAt) > kChangeWindowMs) return false;
    if (b.covered || b.pagePushed) return false;
    if (lastRefresh_.msecsTo(now) < kSpacingMs) return false;
    lastRefresh_ = now;
    pageSince_ = now;
    ++refreshCount_;
    return true;
}

}  // namespace shell
