#include "sales/expense_lists.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/offline.h"
#include "core/session.h"
#include "sales/expense_model.h"
#include "kit/toast.h"

#include <QPointer>

namespace sales {

namespace {

QString idOf(const QJsonObject& row)
{
    const QJsonValue id = row.value(QLatin1String("id"));
    return id.isDouble() ? QString::number(id.toDouble(), 'g', 15) : id.toString();
}

// Keeps a counter of running loads right whatever way the load ends.
class Running {
public:
    Running(QObject* owner, int& counter, std::function<void()> notify)
        : owner_(owner), counter_(counter), notify_(std::move(notify))
    {
        ++counter_;
        notify_();
    }
    ~Running()
    {
        if (!owner_) return;
        --counter_;
        notify_();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    QPointer<QObject> owner_;
    int& counter_;
    std::function<void()> notify_;
};

// Deletes of expenses waiting in the offline queue: each takes its row out
// of the answers of the list.
int waitingExpenseDeletes()
{
    const auto* queue = dynamic_cast<const core::Offline*>(&core::offlineHooks());
    if (!queue) return 0;
    int count = 0;
    for (const QJsonObject& entry : queue->ownQueue())
        if (entry.value(QLatin1String("method")).toString() == QLatin1String("DELETE")
            && entry.value(QLatin1String("path")).toString().startsWith(QLatin1String("/expenses/")))
            ++count;
    return count;
}

}  // namespace

// ---- ExpensePages ------------------------------------------------------------

ExpensePages::ExpensePages(QObject* parent)
    : QObject(parent), type_(kExpenseType), today_([] { return QDate::currentDate(); })
{
}

bool ExpensePages::wantsMore(double extentAfter) const
{
    return more_ && !loading() && std::max(0.0, extentAfter) < kLoadMoreWithin;
}

QCoro::Task<> ExpensePages::load(int page)
{
    QPointer<ExpensePages> self(this);
    if (page == 1) ++epoch_;
    const quint64 epoch = epoch_;
    Running running(this, running_, [this] { Q_EMIT changed(); });
    const QString location = core::Session::instance().locationId();
    core::Api& api = core::Api::instance();
    try {
        auto listTask = api.get(QStringLiteral("/expenses"), expensePageQuery(location, type_, page));
        if (page == 1) {
            auto summaryTask = api.get(QStringLiteral("/expenses/summary"), expenseSummaryQuery(location, today_()));
            const QJsonValue list = co_await std::move(listTask);
            const QJsonValue summary = co_await std::move(summaryTask);
            if (!self || epoch != epoch_) co_return;
            rows_ = expenseRows(list);
            summary_ = summary.toObject();
            more_ = serverExpenseRows(rows_).size() >= kPageSize;
        } else {
            const QJsonValue list = co_await std::move(listTask);
            if (!self || epoch != epoch_) co_return;
            // The records created offline came with page 1 already.
            const QList<QJsonObject> fresh = serverExpenseRows(expenseRows(list));
            rows_ << fresh;
            more_ = fresh.size() >= kPageSize;
        }
        page_ = page;
        error_.reset();
    } catch (const core::ApiException& e) {
        if (!self || epoch != epoch_) co_return;
        error_ = kit::errorText(e);
    }
}

// ---- MonthExpenses -----------------------------------------------------------

MonthExpenses::MonthExpenses(QObject* parent)
    : QObject(parent), month_(monthOf(QDate::currentDate())), type_(kExpenseType)
{
}

void MonthExpenses::setMonth(const QDate& month) { month_ = monthOf(month); }

void MonthExpenses::setType(const QString& type)
{
    type_ = type;
    category_.clear();
    selectedId_.clear();
}

std::optional<QJsonObject> MonthExpenses::selected() const
{
    if (selectedId_.isEmpty()) return std::nullopt;
    for (const QJsonObject& row : rows_)
        if (idOf(row) == selectedId_) return row;
    return std::nullopt;
}

void MonthExpenses::select(const QString& id)
{
    selectedId_ = id;
    Q_EMIT changed();
}

QCoro::Task<> MonthExpenses::load()
{
    QPointer<MonthExpenses> self(this);
    const quint64 serial = ++serial_;
    Running running(this, running_, [this] { Q_EMIT changed(); });
    const QString location = core::Session::instance().locationId();
    const QString type = type_;
    const QDate month = month_;
    const QString category = category_;
    core::Api& api = core::Api::instance();
    try {
        auto namesTask = api.get(QStringLiteral("/expenses/categories"), {{QStringLiteral("type"), type}});
        // Every page of the month: its total is the sum of all its rows.
        // The pages are walked over the server's own rows (a queued change
        // stays in its row, where the server put it); the records created
        // offline, which the queue lays over each answer, go on top once,
        // those of this month, type and category only.
        const int deletesWaiting = waitingExpenseDeletes();
        QList<QJsonObject> rows;
        QList<QJsonObject> queued;
        for (int page = 1;; ++page) {
            auto asked = api.get(QStringLiteral("/expenses"), expenseMonthQuery(location, type, month, category, page));
            const QJsonValue answer = co_await std::move(asked);
            if (!self || serial != serial_) co_return;
            const QList<QJsonObject> all = expenseRows(answer);
            const QList<QJsonObject> fresh = serverExpenseRows(all);
            if (page == 1) queued = all;
            // A server that ignores the page number would repeat its first page.
            if (page > 1 && !fresh.isEmpty() && !rows.isEmpty() && idOf(fresh.first()) == idOf(rows.first())) break;
            rows << fresh;
            // A full page may have lost rows to deletes still waiting.
            if (fresh.isEmpty() || fresh.size() + deletesWaiting < kPageSize) break;
        }
        rows = queuedMonthRows(queued, location, type, month, category) + rows;
        const QJsonValue names = co_await std::move(namesTask);
        if (!self || serial != serial_) co_return;
        rows_ = rows;
        total_ = expenseTotal(rows_);
        categories_ = categoryNames(names);
        if (!selected()) selectedId_ = rows_.isEmpty() ? QString() : idOf(rows_.first());
        error_.reset();
    } catch (const core::ApiException& e) {
        if (!self || serial != serial_) co_return;
        error_ = kit::errorText(e);
    }
}

}  // namespace sales
