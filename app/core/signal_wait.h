#pragma once

#include <QObject>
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

// Waits for the next emission of `signal` of `sender`, resumed from the event
// loop, once: a signal that comes twice in one turn of the loop (two lanes
// ending together) wakes the waiting step once, and never after the step
// has gone (the toolkit's own signal awaiter calls its queued slot again on
// the freed awaiter). A sender destroyed first leaves the step waiting.
//
//   auto ended = core::NextEmission(this, &Lanes::ended);
//   co_await ended;
template <typename Sender, typename Signal>
class NextEmission {
public:
    NextEmission(Sender* sender, Signal signal) : sender_(sender), signal_(signal) {}
    // Copies (the task's own, of the awaited expression) share one state and
    // end with the awaited expression, after the step resumed.
    ~NextEmission()
    {
        // A step destroyed while it waits is never resumed.
        *spent_ = true;
        QObject::disconnect(*connection_);
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        *connection_ = QObject::connect(
            sender_, signal_, sender_,
            [connection = connection_, spent = spent_, waiting] {
                if (*spent) return;
                *spent = true;
                QObject::disconnect(*connection);
                waiting.resume();
            },
            Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}

private:
    Sender* sender_;
    Signal signal_;
    std::shared_ptr<QMetaObject::Connection> connection_ = std::make_shared<QMetaObject::Connection>();
    std::shared_ptr<bool> spent_ = std::make_shared<bool>(false);
};

// Waits for a reply to finish, at most `limit`: true when it finished in
// time (at once when it already has). The reply is left alone: after a
// time-out it runs on.
QCoro::Task<bool> waitForReply(QNetworkReply* reply, std::chrono::milliseconds limit);

}  // namespace core
