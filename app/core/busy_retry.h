#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <thread>

namespace core {

// Runs `attempt` (0: done, else the failure's code) until it is done; a
// failure that `busy` calls passing (another handle holds the file for a
// moment) is tried again after each of `pauses` in turn. Gives the last
// code: 0 when it was done.
inline int retryWhileBusy(const std::function<int()>& attempt, const std::function<bool(int code)>& busy,
                          std::initializer_list<std::chrono::milliseconds> pauses)
{
    int code = attempt();
    for (const std::chrono::milliseconds pause : pauses) {
        if (code == 0 || !busy(code)) return code;
        std::this_thread::sleep_for(pause);
        code = attempt();
    }
    return code;
}

}  // namespace core
