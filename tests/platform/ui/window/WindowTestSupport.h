#pragma once
// Waiting on the display: the X server answers on its own time, so these waits pump the main
// run loop until a condition holds, for at most five seconds of real time.

#include <chrono>
#include <functional>

#include "platform/core/RunLoop.h"

namespace platform::testing {

inline bool pumpUntilDisplayed(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        RunLoop::main().pump();
    }
    return true;
}

}  // namespace platform::testing
