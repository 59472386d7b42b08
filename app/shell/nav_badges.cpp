/*
 * Polls the server for three menu counts and announces changes to them. start() arms a timer and a
 * ShellStore subscription, and both lead to refresh(), which joins the load in flight or begins a
 * new one. load() fetches the numbers, keeps the former one where no answer came, and emits
 * changed() when at least one differs. inFlight_ holds the completion that later callers wait on,
 * so overlapping refreshes share one round of requests.
 */
#include "shell/nav_badges.h"

#include "core/api_client.h"
#include "core/whole_numbers.h"
#include "core/json_util.h"
#include "core/session.h"
#include "shell/home_shell_store.h"

#include <QJsonObject>
#include <QTimer>

#include <cmath>

namespace shell {

namespace {

// One count: none when the tab is not the user's, the answer is not an
// object or the request fails.
QCoro::Task<std::optional<int>> countOf(bool wanted, QString path, std::function<double(const QJsonObject&)> read)
{
    if (!wanted) co_return std::nullopt;
    try {
        const QJsonValue answer = co_await core::Api::instance().get(path);
        if (!answer.isObject()) co_return std::nullopt;
        co_return core::wholeCount(read(answer.toObject()));
    } catch (...) {
        co_return std::nullopt;
    }
}

double field(const QJsonObject& o, const char* name) { return core::asNum(o.value(QLatin1String(name))); }

}  // namespace

NavBadges& NavBadges::instance()
{
    static NavBadges* badges = new NavBadges();  // lives until the process ends
    return *badges;
}

int NavBadges::count(const QString& key) const
{
    if (key == QLatin1String("orders")) return orders_;
    if (key == QLatin1String("inquiries")) return inquiries_;
    if (key == QLatin1String("inventory")) return inventory_;
    return 0;
}

void NavBadges::setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

void NavBadges::start()
{
    // A repeated start() replaces the timer instead of polling with two.
    if (timer_) timer_->deleteLater();
    timer_ = new QTimer(this);
    timer_->setInterval(pollMs_);
    connect(timer_, &QTimer::timeout, this, [this] { refreshDetached(true); });
    timer_->start();
    // Dropping the former connection first keeps a second start() from running onStore() twice per
    // signal.
    disconnect(storeConnection_);
    storeConnection_ = connect(&ShellStore::instance(), &ShellStore::changed, this, &NavBadges::onStore);
    // Taken from the store as it is now, so a sync already running at this point still triggers a
    // refresh when it ends.
    wasSyncing_ = ShellStore::instance().syncing();
    orders_ = inquiries_ = inventory_ = 0;
    refreshDetached(true);
}

void NavBadges::stop()
{
    if (timer_) {
        timer_->stop();
        timer_->deleteLater();
        timer_ = nullptr;
    }
    disconnect(storeConnection_);
}

void NavBadges::onStore()
{
    const bool syncing = ShellStore::instance().syncing();
    // Only the step from syncing to idle loads; the store's other changes pass through here
    // without a request.
    if (wasSyncing_ && !syncing) refreshDetached(true);
    wasSyncing_ = syncing;
}

void NavBadges::refreshDetached(bool force) { refresh(force); }

QCoro::Task<> NavBadges::refresh(bool force)
{
    const QDateTime now = now_ ? now_() : QDateTime::currentDateTime();
    // Measured from the last load's start: 2999 ms after it an unforced call returns at once, 3000
    // ms after it the call goes on. This test precedes the join below, so a skipped caller does
    // not wait for a running load either.
    if (!force && lastLoad_ && lastLoad_->msecsTo(now) < kThrottleMs) co_return;
    // Hold the load's completion before starting it: a load with nothing to
    // request ends before it returns and has already cleared inFlight_.
    kit::Completion running;
    if (inFlight_) {
        running = *inFlight_;
    } else {
        inFlight_ = running;
        lastLoad_ = now;
        load(running);
    }
    kit::Completion::Awaiter ended = running.wait();
    co_await ended;
}

QCoro::Task<> NavBadges::load(kit::Completion done)
{
    const QStringList tabs = core::Session::instance().tabs();
    auto has = [&](const char* key) { return tabs.contains(QLatin1String(key)); };
    // The three requests start together and are awaited in turn.
    auto orders = countOf(has("orders"), QStringLiteral("/orders/stats"), [](const QJsonObject& o) {
        // One badge sums three states: 3 pending, 2 confirmed and 1 inDelivery give 6.
        return field(o, "pending") + field(o, "confirmed") + field(o, "inDelivery");
    });
    auto inquiries = countOf(has("inquiries"), QStringLiteral("/inquiries/unread-count"),
                             [](const QJsonObject& o) { return field(o, "count"); });
    auto inventory = countOf(has("inventory"), QStringLiteral("/inventory/sold-out-count"),
                             [](const QJsonObject& o) { return field(o, "count"); });
    const std::optional<int> newOrders = co_await std::move(orders);
    const std::optional<int> newInquiries = co_await std::move(inquiries);
    const std::optional<int> newInventory = co_await std::move(inventory);

    // No answer keeps the old count: with orders_ at 4 a failed request leaves 4, whereas an
    // answer of 0 clears it.
    const int o = newOrders.value_or(orders_);
    const int q = newInquiries.value_or(inquiries_);
    const int v = newInventory.value_or(inventory_);
    const bool differs = o != orders_ || q != inquiries_ || v != inventory_;
    orders_ = o;
    inquiries_ = q;
    inventory_ = v;
    // Reset before waiters and slots hear of the end, so a refresh they ask for starts a new load
    // instead of joining this finished one.
    inFlight_.reset();
    done.complete();
    if (differs) Q_EMIT changed();
}

QString NavBadges::badgeText(int n) { return n < 1000 ? QString::number(n) : QStringLiteral("999+"); }

}  // namespace shell
