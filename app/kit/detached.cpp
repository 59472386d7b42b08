/*
 * Runs a task that nobody awaits and makes sure its failure is still noticed. Both detach forms
 * end in guard, which awaits the task, logs and shows an error, and then calls the settled
 * callback. No exception from the task or the callback leaves this path.
 */
#include "kit/detached.h"

#include "core/api_exception.h"
#include "core/translations.h"
#include "kit/toast.h"

#include <QLoggingCategory>

#include <exception>
#include <typeinfo>

namespace kit {

namespace {

Q_LOGGING_CATEGORY(lcDetached, "kestrova.detached")

// The log line says what kind of failure it was, never its text.
void logFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const core::ApiException& e) {
        qCWarning(lcDetached) << "a detached step failed: API error, status" << e.status();
    } catch (const std::exception& e) {
        qCWarning(lcDetached) << "a detached step failed:" << typeid(e).name();
    } catch (...) {
        qCWarning(lcDetached) << "a detached step failed: unknown exception";
    }
}

// The log line is written in either case; the toast needs a context widget that still exists.
void fail(const QPointer<QWidget>& context, const std::exception_ptr& error)
{
    logFailure(error);
    if (context) toast(context, detachedErrorText(error), true);
}

// Nobody awaits the guard, so an exception from the callback is logged here and goes no further.
void settle(const std::function<void()>& settled)
{
    if (!settled) return;
    try {
        settled();
    } catch (...) {
        logFailure(std::current_exception());
    }
}

// The parameters are held by value in the coroutine frame until the task ends. The callback runs
// after success and failure alike, and after the toast.
QCoro::Task<> guard(QPointer<QWidget> context, QCoro::Task<> task, std::function<void()> settled)
{
    std::exception_ptr error;
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) fail(context, error);
    settle(settled);
}

}  // namespace

// Only an API error has a text of its own; other exceptions fall through to the general message.
QString detachedErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const core::ApiException& e) {
        return errorText(e);
    } catch (...) {
    }
    return core::tr(QStringLiteral("dom_failed"));
}

void detach(QWidget* context, QCoro::Task<> task, std::function<void()> settled)
{
    // The guard's frame lives on until the task ends; dropping the handle
    // detaches it.
    auto running = guard(QPointer<QWidget>(context), std::move(task), std::move(settled));
    Q_UNUSED(running);
}

// Starting the task can itself throw before there is anything to await. That failure is reported
// the same way, and the early return keeps the callback to a single call.
void detach(QWidget* context, std::function<QCoro::Task<>()> start, std::function<void()> settled)
{
    QCoro::Task<> task;
    try {
        task = start();
    } catch (...) {
        fail(QPointer<QWidget>(context), std::current_exception());
        settle(settled);
        return;
    }
    detach(context, std::move(task), std::move(settled));
}

}  // namespace kit
