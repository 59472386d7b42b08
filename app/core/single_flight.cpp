/*
 * Callers share one run through a Run record: the driver stores the outcome there and emits ended,
 * and each joiner then rechecks its own record.
 */
#include "core/single_flight.h"

#include <QPointer>

#include <QCoro/QCoroSignal>

namespace core {

QCoro::Task<> SingleFlight::drive(SingleFlight* self, std::shared_ptr<Run> run, Body body)
{
    QPointer<SingleFlight> guard(self);
    try {
        co_await body();
    } catch (...) {
        run->error = std::current_exception();
    }
    run->done = true;
    if (!guard) co_return;
    --self->active_;
    // After a detach, current_ may already be a newer run, which must stay.
    if (self->current_ == run) self->current_.reset();
    Q_EMIT self->ended();
}

QCoro::Task<> SingleFlight::join(Body body)
{
    std::shared_ptr<Run> run = current_;
    if (!run) {
        run = std::make_shared<Run>();
        // Set before drive, since a body that never suspends ends, and clears current_, inside
        // that call.
        current_ = run;
        ++active_;
        drive(this, run, std::move(body));  // runs on by itself; ends the run
    }
    QPointer<SingleFlight> guard(this);
    while (!run->done && guard) co_await qCoro(this, &SingleFlight::ended);
    if (run->error) std::rethrow_exception(run->error);
}

}  // namespace core
