/*
 * Fetches customers, birthdays and upcoming events from the API, holds them for a reader, and
 * words their rows. Each load takes a new generation number, sets loading_, emits changed() and
 * applies its answer only if that number is still the latest. The paged list and the side lists
 * are numbered separately but share loading_ and error_. Typing leads to load(1) through a timer,
 * scrolling leads to the next page, and readers fetch the new state after changed().
 */
#include "customers/customers_list.h"

#include "customers/customer_record.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/store.h"
#include "core/translations.h"

#include <QPointer>

namespace customers {

namespace {

QString errText(const core::ApiException& e)
{
    return e.status() == 0 ? core::tr(QStringLiteral("need_online")) : e.message();
}

// Empty parts are dropped first, so a missing one leaves no stray separator: "", "5 Mar" and "10%"
// give "5 Mar · 10%".
QString joined(const QStringList& parts)
{
    QStringList kept;
    for (const QString& p : parts)
        if (!p.isEmpty()) kept << p;
    return kept.join(QStringLiteral(" · "));
}

QList<QJsonObject> storeLocalCustomers()
{
    QList<QJsonObject> out;
    for (const QJsonObject& c : core::Store::instance().customers())
        if (c.value(QLatin1String("_local")).toBool()) out << c;
    return out;
}

bool matches(const QJsonObject& customer, const QString& query)
{
    if (query.isEmpty()) return true;
    for (const char* key : {"name", "phone", "email"})
        if (jsonText(customer.value(QLatin1String(key))).contains(query, Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace

QString tileContactLine(const QJsonObject& customer)
{
    QString points;
    const QJsonValue account = customer.value(QLatin1String("loyaltyAccount"));
    if (account.isObject()) {
        const double balance = core::asNum(account.toObject().value(QLatin1String("balance")));
        if (balance > 0) points = core::tr(QStringLiteral("loyalty_points")) + core::colon() + core::formatQty(balance);
    }
    return joined({contactLine(customer), points,
                   customer.value(QLatin1String("_queued")).toBool() ? core::tr(QStringLiteral("queued")) : QString()});
}

QString tileVisitLine(const QJsonObject& customer, const QDate& today)
{
    QString visit;
    const QString last = lastVisitShort(customer.value(QLatin1String("lastVisitAt")), today);
    if (!last.isEmpty()) visit = core::tr(QStringLiteral("last_visit")) + core::colon() + last;
    QString birthday;
    const QString day = dayMonth(customer.value(QLatin1String("birthday")));
    if (!day.isEmpty()) birthday = core::tr(QStringLiteral("birthday")) + QLatin1Char(' ') + day;
    return joined({visit, birthday});
}

QString birthdaySubtitle(const QJsonObject& row)
{
    return joined({dayMonth(row.value(QLatin1String("birthday"))), jsonText(row.value(QLatin1String("phone"))),
                   discountBadge(row.value(QLatin1String("personalDiscount")))});
}

QString eventRowSubtitle(const QJsonObject& row)
{
    const QJsonObject customer = row.value(QLatin1String("customer")).toObject();
    return joined({dayMonth(row.value(QLatin1String("date"))), jsonText(customer.value(QLatin1String("name"))),
                   jsonText(customer.value(QLatin1String("phone")))});
}

CustomersList::CustomersList(QObject* parent) : QObject(parent), localSource_(storeLocalCustomers)
{
    search_.setSingleShot(true);
    search_.setInterval(kSearchDelayMs);
    connect(&search_, &QTimer::timeout, this, [this] { startDetached(load(1)); });
    // Local customers are read on demand by customers(), so a store change only has to be passed
    // on.
    connect(&core::Store::instance(), &core::Store::changed, this, &CustomersList::changed);
}

QList<QJsonObject> CustomersList::customers() const
{
    QList<QJsonObject> out;
    const QString q = query_.trimmed();
    if (localSource_) {
        // The loop works on copies, so the _queued mark never reaches the source's objects. These
        // rows are filtered here; the server's rows were already searched by load().
        for (QJsonObject c : localSource_()) {
            if (!matches(c, q)) continue;
            c.insert(QStringLiteral("_queued"), true);
            out << c;
        }
    }
    out << customers_;
    return out;
}

std::optional<QList<QJsonObject>> CustomersList::sideRows() const
{
    // An unset list means no load of that tab has succeeded yet; an empty one is an answer without
    // rows.
    if (tab_ == Tab::Birthdays) return birthdays_;
    if (tab_ == Tab::Events) return events_;
    return std::nullopt;
}

QCoro::Task<> CustomersList::load(int page)
{
    // The object can be destroyed during the wait, so self is tested before a member is touched
    // again.
    QPointer<CustomersList> self(this);
    const quint64 gen = ++listGen_;
    loading_ = true;
    Q_EMIT changed();
    core::ApiQuery query{{QStringLiteral("page"), page}, {QStringLiteral("limit"), kPageSize}};
    const QString q = query_.trimmed();
    if (!q.isEmpty()) query.insert(QStringLiteral("search"), q);
    try {
        auto request = core::Api::instance().get(QStringLiteral("/customers"), query);
        const QJsonValue answer = co_await std::move(request);
        // A superseded load leaves loading_ alone: it now belongs to the newer load.
        if (!self || gen != listGen_) co_return;
        const QList<QJsonObject> rows = maps(answer);
        // Cleared only once the answer is here, so the old rows stay on show during a reload and
        // survive a failed one.
        if (page == 1) customers_.clear();
        customers_ << rows;
        page_ = page;
        // A full page means there may be more. With exactly 60 customers page 3 is still asked
        // for, comes back empty and ends the paging.
        hasMore_ = rows.size() >= kPageSize;
        error_.clear();
    } catch (const core::ApiException& e) {
        if (!self || gen != listGen_) co_return;
        // page_ and hasMore_ keep their values, so the next scroll near the end asks for the same
        // page again.
        error_ = errText(e);
    }
    loading_ = false;
    Q_EMIT changed();
}

QCoro::Task<> CustomersList::loadSide()
{
    QPointer<CustomersList> self(this);
    const quint64 gen = ++sideGen_;
    // Remembered because tab_ can change during the wait; the answer must go to the list it was
    // requested for.
    const Tab tab = tab_;
    loading_ = true;
    error_.clear();
    Q_EMIT changed();
    try {
        const QString path = tab == Tab::Birthdays ? QStringLiteral("/customers/birthdays")
                                                   : QStringLiteral("/customers/events/upcoming");
        auto request = core::Api::instance().get(path);
        const QJsonValue answer = co_await std::move(request);
        if (!self || gen != sideGen_) co_return;
        if (tab == Tab::Birthdays)
            birthdays_ = maps(answer);
        else
            events_ = maps(answer);
    } catch (const core::ApiException& e) {
        if (!self || gen != sideGen_) co_return;
        error_ = errText(e);
    }
    loading_ = false;
    Q_EMIT changed();
}

QCoro::Task<> CustomersList::reload()
{
    if (tab_ == Tab::All)
        co_await load(1);
    else
        co_await loadSide();
}

void CustomersList::switchTo(Tab tab)
{
    tab_ = tab;
    Q_EMIT changed();
    if (tab != Tab::All) startDetached(loadSide());
}

void CustomersList::setQuery(const QString& text)
{
    // The search field rebuilt with the text in use asks for nothing new.
    if (text == query_) return;
    query_ = text;
    search_.start();
}

void CustomersList::scrolled(int distance)
{
    // load() sets loading_ before it first waits, so a burst of scroll events starts one request,
    // not several for the same page.
    if (tab_ != Tab::All || !hasMore_ || loading_) return;
    if (std::max(0, distance) < kNextPageDistance) startDetached(load(page_ + 1));
}

void CustomersList::startDetached(QCoro::Task<> task)
{
    // The loads catch the API's errors themselves; anything else is logged
    // and shown as the list's error.
    [](QCoro::Task<> t, QPointer<CustomersList> self) -> QCoro::Task<> {
        // The task and the pointer are parameters because the coroutine's frame keeps those;
        // captures would die with the temporary lambda at the first wait.
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            qWarning("customers: a load failed: %s", e.what());
            if (self) {
                // The load ended without resetting this; left true, it would stop scrolled() from
                // asking for more.
                self->loading_ = false;
                self->error_ = core::tr(QStringLiteral("need_online"));
                Q_EMIT self->changed();
            }
        }
    }(std::move(task), QPointer<CustomersList>(this));
}

}  // namespace customers
