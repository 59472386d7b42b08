#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace core {

// The timers of the background services (the notifications poll, the update
// checks). A service keeps the handle while its timer should run; dropping
// the handle stops it. Tests install a factory of their own and fire the
// ticks by hand instead of waiting.
class ServiceTimers {
public:
    class Handle {
    public:
        virtual ~Handle() = default;
    };
    using Callback = std::function<void()>;
    using Factory = std::function<std::unique_ptr<Handle>(std::chrono::milliseconds interval, bool repeat,
                                                          Callback callback)>;

    // Runs `callback` after `interval`, again every `interval` when `repeat`.
    static std::unique_ptr<Handle> start(std::chrono::milliseconds interval, bool repeat, Callback callback);

    // Replaces the timers (tests); an empty factory restores the real ones.
    static void setFactory(Factory factory);
};

}  // namespace core
