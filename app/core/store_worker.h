#pragma once

#include <QFuture>
#include <QPromise>
#include <QSemaphore>
#include <QThreadPool>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>
#include <utility>

namespace core {

// Starts work on a thread of the global pool and gives a future of its
// outcome: its result, or the exception it threw. The work must only touch
// what it owns (take its inputs by value; implicitly shared values are
// fine as long as nobody changes them meanwhile).
template <typename Result>
struct WorkOutcome {
    std::optional<Result> value;
    std::exception_ptr error;

    Result take()
    {
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <typename Work>
QFuture<WorkOutcome<std::invoke_result_t<Work>>> startOnWorker(Work work)
{
    using Result = std::invoke_result_t<Work>;
    static_assert(!std::is_void_v<Result>, "give the work a result");
    auto promise = std::make_shared<QPromise<WorkOutcome<Result>>>();
    QFuture<WorkOutcome<Result>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        WorkOutcome<Result> outcome;
        try {
            outcome.value.emplace(work());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        promise->addResult(std::move(outcome));
        promise->finish();
    });
    return future;
}

// Runs work on a thread of the global pool and gives its result to the
// awaiting coroutine on the coroutine's own thread; an exception that the
// work throws is thrown there as it was thrown.
//
//   const QList<ItemPtr> items = co_await onWorker([text] { return itemsOf(text); });
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> onWorker(Work work)
{
    const QFuture<WorkOutcome<std::invoke_result_t<Work>>> running = startOnWorker(std::move(work));
    WorkOutcome<std::invoke_result_t<Work>> outcome = co_await running;
    co_return outcome.take();
}

// Runs part(0) … part(parts - 1) and returns when all have ended. This
// thread and the threads of the global pool that are free now take the
// parts in order, each the next one not taken when it is done with its
// last. Parts must not depend on one another (a part may wait for nothing
// that another part does). A part that throws stops the parts not yet
// taken; the first exception is thrown here once every part under way has
// ended (the parts share this frame, and a helper must not end the program).
template <typename Part>
void inParts(qsizetype parts, Part&& part)
{
    std::atomic<qsizetype> next{0};
    std::atomic_flag failed;
    std::exception_ptr error;  // written once, by whoever set `failed`
    const auto work = [&part, &next, &failed, &error, parts] {
        try {
            for (qsizetype i = next++; i < parts; i = next++) part(i);
        } catch (...) {
            next = parts;
            if (!failed.test_and_set()) error = std::current_exception();
        }
    };
    QSemaphore done;
    int helpers = 0;
    while (helpers + 1 < parts && QThreadPool::globalInstance()->tryStart([&work, &done] {
               work();
               done.release();
           }))
        ++helpers;
    work();
    done.acquire(helpers);
    if (error) std::rethrow_exception(error);
}

// Runs each(i) for every i below count, in runs of indexes taken as
// inParts() takes its parts: for reading the many lines of a big shop's
// answer (each must only read what the lines share and write only its own
// line's results).
template <typename Each>
void forEachInParts(qsizetype count, Each&& each)
{
    constexpr qsizetype kRun = 4096;
    inParts((count + kRun - 1) / kRun, [&](qsizetype part) {
        for (qsizetype i = part * kRun, end = std::min(count, i + kRun); i < end; ++i) each(i);
    });
}

}  // namespace core
