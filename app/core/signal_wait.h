#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <memory>

class QNetworkReply;

namespace core {

namespace detail {

// The end of one wait: the awaited signal or the limit, whichever comes
// first, announced once. It owns its timer and its connections, so a signal
// that comes just as the time runs out can never reach a wait that has
// already ended.
class SignalWait : public QObject {
    Q_OBJECT
public:
    explicit SignalWait(std::chrono::milliseconds limit);
    void start();
    void finish(bool came);
    bool settled() const { return settled_; }
    bool came() const { return came_; }

Q_SIGNALS:
    void done();

private:
    QTimer timer_;
    std::chrono::milliseconds limit_;
    bool settled_ = false;
    bool came_ = false;
};

}  // namespace detail

// Waits for `signal` of `source`, at most `limit`: true when it came in time.
// The wait also ends, false, when `source` is destroyed or emits `failure`
// (when given). (The toolkit's own waits with a time-out resume from a
// queued signal even after they ended, reading freed memory: use this one.)
template <typename T, typename Signal, typename Failure = std::nullptr_t>
QCoro::Task<bool> waitForSignal(T* source, Signal signal, std::chrono::milliseconds limit, Failure failure = nullptr)
{
    detail::SignalWait wait(limit);
    QObject::connect(source, signal, &wait, [w = &wait] { w->finish(true); });
    QObject::connect(source, &QObject::destroyed, &wait, [w = &wait] { w->finish(false); });
    if constexpr (!std::is_same_v<Failure, std::nullptr_t>)
        QObject::connect(source, failure, &wait, [w = &wait] { w->finish(false); });
    wait.start();
    if (!wait.settled()) {
        auto ended = qCoro(&wait, &detail::SignalWait::done);
        co_await ended;
    }
    co_return wait.came();
}

namespace detail {
// The receiver of the wake-ups of NextEmission: it outlives every sender, so
// a wake-up queued just before its sender is destroyed still arrives.
QObject* wakeContext();
}  // namespace detail

// Waits for the next emission of `signal` of `sender`, resumed from the event
// loop, once: a signal that comes twice in one turn of the loop (two lanes
// ending together) wakes the waiting step once, and never after the step
// has gone (the toolkit's own signal awaiter calls its queued slot again on
// the freed awaiter). A sender destroyed while the step waits (or before)
// wakes it too: `co_await` gives true for the signal, false for the
// sender's end. Name it before awaiting it; it cannot be copied.
//
//   core::NextEmission ended(this, &Lanes::ended);
//   if (!co_await ended) co_return;  // the lanes are gone
template <typename Sender, typename Signal>
class NextEmission {
public:
    NextEmission(Sender* sender, Signal signal) : sender_(sender), guard_(sender), signal_(signal) {}
    NextEmission(const NextEmission&) = delete;
    NextEmission& operator=(const NextEmission&) = delete;
    ~NextEmission()
    {
        // A step destroyed while it waits is never resumed.
        state_->spent = true;
        state_->disconnect();
    }

    // What `co_await` uses: a handle on this wait, which holds the state
    // (the compiler may copy the handle, never the wait).
    class Awaiter {
    public:
        explicit Awaiter(NextEmission* wait) : wait_(wait) {}
        bool await_ready() const noexcept { return !wait_->guard_; }
        void await_suspend(std::coroutine_handle<> waiting) { wait_->suspend(waiting); }
        bool await_resume() const noexcept { return wait_->state_->came; }

    private:
        NextEmission* wait_;
    };
    Awaiter operator co_await() & { return Awaiter(this); }
    // A temporary cannot be awaited: name it first.
    Awaiter operator co_await() && = delete;

private:
    struct State {
        std::coroutine_handle<> waiting;
        QMetaObject::Connection emitted;
        QMetaObject::Connection ended;
        bool spent = false;
        bool came = false;

        void disconnect()
        {
            QObject::disconnect(emitted);
            QObject::disconnect(ended);
        }
        void wake(bool signalled)
        {
            if (spent) return;
            spent = true;
            came = signalled;
            disconnect();
            waiting.resume();
        }
    };

    void suspend(std::coroutine_handle<> waiting)
    {
        state_->waiting = waiting;
        QObject* context = detail::wakeContext();
        state_->emitted = QObject::connect(
            sender_, signal_, context, [state = state_] { state->wake(true); }, Qt::QueuedConnection);
        state_->ended = QObject::connect(
            sender_, &QObject::destroyed, context, [state = state_] { state->wake(false); }, Qt::QueuedConnection);
    }

    Sender* sender_;
    QPointer<QObject> guard_;
    Signal signal_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Waits for a reply to finish, at most `limit`: true when it finished in
// time (at once when it already has). The reply is left alone: after a
// time-out it runs on.
QCoro::Task<bool> waitForReply(QNetworkReply* reply, std::chrono::milliseconds limit);

}  // namespace core
