#include "core/single_flight.h"

#include <QPointer>

#include <utility>

namespace core {

// Waits for one run to end. Each waiter is resumed once, by the run itself:
// waiting on the ended() signal instead could wake a caller twice when two
// runs end in the same turn of the event loop.
struct SingleFlight::RunAwaiter {
    std::shared_ptr<Run> run;
    bool await_ready() const noexcept { return run->done; }
    void await_suspend(std::coroutine_handle<> waiter) { run->waiters.push_back(waiter); }
    void await_resume() const noexcept {}
};

QCoro::Task<> SingleFlight::drive(SingleFlight* self, std::shared_ptr<Run> run, Body body)
{
    QPointer<SingleFlight> guard(self);
    try {
        co_await body();
    } catch (...) {
        run->error = std::current_exception();
    }
    run->done = true;
    if (guard) {
        --self->active_;
        if (self->current_ == run) self->current_.reset();
        Q_EMIT self->ended();
    }
    const std::vector<std::coroutine_handle<>> waiters = std::exchange(run->waiters, {});
    for (std::coroutine_handle<> waiter : waiters) waiter.resume();
}

QCoro::Task<> SingleFlight::join(Body body)
{
    std::shared_ptr<Run> run = current_;
    if (!run) {
        run = std::make_shared<Run>();
        current_ = run;
        ++active_;
        drive(this, run, std::move(body));  // runs on by itself; ends the run
    }
    // A named awaiter: GCC 12 frees a temporary with a non-trivial member
    // twice when it is written inside the co_await expression.
    RunAwaiter awaiter{run};
    co_await awaiter;
    if (run->error) std::rethrow_exception(run->error);
}

}  // namespace core
