#pragma once

#include "kit/navigator.h"

#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QTimer;

namespace shell {

// The three counts of the side menu's badges: open orders that need
// attention, unread storefront inquiries and sold-out stock. While started it
// polls every 60 s and after every store sync; unforced refreshes (tab
// switches, closed pages, the application coming back) are skipped while the
// previous load started less than 3 s before.
class NavBadges : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 60000;
    static constexpr qint64 kThrottleMs = 3000;

    static NavBadges& instance();

    int orders() const { return orders_; }
    int inquiries() const { return inquiries_; }
    int inventory() const { return inventory_; }
    // The count shown for a tab key: "orders", "inquiries" and "inventory"
    // have one, every other key 0.
    int count(const QString& key) const;

    // Starts the poll and the store subscription, sets the counts to 0
    // without notifying and loads at once.
    void start();
    // Stops the poll and the subscription; the counts stay.
    void stop();
    bool started() const { return timer_ != nullptr; }
    // Loads the counts, or joins the load under way; an unforced refresh
    // within 3 s of the last load's start is skipped.
    QCoro::Task<> refresh(bool force = false);
    // Starts a refresh that nobody waits for.
    void refreshDetached(bool force = false);
    bool loading() const { return inFlight_.has_value(); }

    // The badge's text: the digits below 1000, else "999+".
    static QString badgeText(int n);

    // Tests: the clock behind the throttle and the poll's period.
    void setClock(std::function<QDateTime()> now);
    void setPollInterval(int ms) { pollMs_ = ms; }

Q_SIGNALS:
    // A load changed at least one count.
    void changed();

private:
    NavBadges() = default;
    QCoro::Task<> load(kit::Completion done);
    void onStore();

    int orders_ = 0;
    int inquiries_ = 0;
    int inventory_ = 0;
    QTimer* timer_ = nullptr;
    std::optional<QDateTime> lastLoad_;
    std::optional<kit::Completion> inFlight_;
    bool wasSyncing_ = false;
    QMetaObject::Connection storeConnection_;
    std::function<QDateTime()> now_;
    int pollMs_ = kPollMs;
};

}  // namespace shell
