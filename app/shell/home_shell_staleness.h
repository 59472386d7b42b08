#pragma once

#include <QDateTime>

namespace shell {

// Decides whether a staleness signal re-creates the shell's page. The page's
// baseline (`pageSince`) moves at creation, at every tab switch and at every
// such refresh; a change that started more than 5 s after the baseline is
// left alone, and refreshes keep at least 20 s apart.
class StalenessGate {
public:
    static constexpr qint64 kChangeWindowMs = 5000;
    static constexpr qint64 kSpacingMs = 20000;

    // What keeps the page as it is at the moment of the decision.
    struct Blockers {
        bool unmounted = false;    // the shell is gone
        bool textFocus = false;    // an editable text field has the keyboard focus
        bool covered = false;      // a route, dialog or popup lies over the shell
        bool pagePushed = false;   // the inner navigator holds a page above the tab page
    };

    explicit StalenessGate(const QDateTime& created = QDateTime::currentDateTime()) : pageSince_(created) {}

    QDateTime pageSince() const { return pageSince_; }
    QDateTime lastRefresh() const { return lastRefresh_; }
    int refreshCount() const { return refreshCount_; }

    // A tab switch makes `now` the page's baseline.
    void pageShown(const QDateTime& now) { pageSince_ = now; }

    // The decision for a change whose request started at `changeAt`. True
    // means refresh: the baseline and the last refresh become `now` and the
    // refresh count rises. A skipped change is dropped.
    bool decide(const QDateTime& changeAt, const Blockers& blockers, const QDateTime& now);

private:
    QDateTime pageSince_;
    QDateTime lastRefresh_ = QDateTime::fromMSecsSinceEpoch(0);
    int refreshCount_ = 0;
};

}  // namespace shell
