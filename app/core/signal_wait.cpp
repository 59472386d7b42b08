#include "core/signal_wait.h"

#include <QNetworkReply>

namespace core {

namespace detail {

SignalWait::SignalWait(std::chrono::milliseconds limit) : limit_(limit)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { finish(false); });
}

void SignalWait::start()
{
    if (!settled_) timer_.start(limit_);
}

void SignalWait::finish(bool came)
{
    if (settled_) return;
    settled_ = true;
    came_ = came;
    timer_.stop();
    Q_EMIT done();
}

QObject* wakeContext()
{
    // Lives until the program ends, on the thread of the first wait (the
    // interface's, where every step waits).
    static QObject* context = new QObject;
    return context;
}

}  // namespace detail

QCoro::Task<bool> waitForReply(QNetworkReply* reply, std::chrono::milliseconds limit)
{
    if (!reply) co_return false;
    if (reply->isFinished()) co_return true;
    auto waited = waitForSignal(reply, &QNetworkReply::finished, limit);
    co_return co_await waited;
}

}  // namespace core
