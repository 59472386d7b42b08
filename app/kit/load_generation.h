#pragma once

#include <QtGlobal>

#include <memory>

namespace kit {

// Of overlapping loads of one list, only the latest started applies. A load
// takes a ticket when it starts and, after every co_await, applies its
// answer only while the ticket is current:
//
//   const auto ticket = loads_.start();
//   const QJsonObject page = co_await api.get(...);
//   if (!self || !ticket.isCurrent()) co_return;   // a newer load runs
//
// A ticket outliving its LoadGeneration (the screen went away) is never
// current, so it is safe to test after the owner was destroyed.
class LoadGeneration {
public:
    class Ticket {
    public:
        Ticket() = default;
        bool isCurrent() const
        {
            const auto counter = counter_.lock();
            return counter && *counter == number_;
        }
        explicit operator bool() const { return isCurrent(); }

    private:
        friend class LoadGeneration;
        Ticket(std::weak_ptr<quint64> counter, quint64 number) : counter_(std::move(counter)), number_(number) {}
        std::weak_ptr<quint64> counter_;
        quint64 number_ = 0;
    };

    // Starts a load: every earlier ticket stops being current.
    Ticket start() { return Ticket(counter_, ++*counter_); }
    // No load applies any more (a reset or a screen that closes).
    void invalidate() { ++*counter_; }

private:
    std::shared_ptr<quint64> counter_ = std::make_shared<quint64>(0);
};

}  // namespace kit
