#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>

namespace core {

// At most one run of an operation at a time: a call while a run is under way
// waits for that run instead of starting another, and every caller is
// released with the run's outcome (its failure is thrown to each of them).
class SingleFlight : public QObject {
    Q_OBJECT

public:
    using Body = std::function<QCoro::Task<>()>;

    explicit SingleFlight(QObject* parent = nullptr) : QObject(parent) {}

    // A run is under way (a detached one does not count).
    bool running() const { return bool(current_); }
    // Runs still going, detached ones included.
    int active() const { return active_; }

    // Joins the run under way, or starts body as a new run; ends when that
    // run ends.
    QCoro::Task<> join(Body body);
    // Forgets the run under way: the next join starts a new run, while the
    // old one goes on to its end and still releases its own callers.
    void detach() { current_.reset(); }

Q_SIGNALS:
    void ended();

private:
    struct Run {
        bool done = false;
        std::exception_ptr error;
    };
    static QCoro::Task<> drive(SingleFlight* self, std::shared_ptr<Run> run, Body body);

    std::shared_ptr<Run> current_;
    int active_ = 0;
};

}  // namespace core
