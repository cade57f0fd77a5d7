#pragma once
// What the ad benchmarks that go through the devserver share: a fresh data root and bundle, the
// devserver on loopback, and the SDK pointed at its SDK Core page.

#include "devserver/DevServer.h"

namespace adsbench {

// Once per program, before the benchmarks run; the server lives until the program ends.
devserver::DevServer& startDevserverEnvironment(const char* name);

// Runs the main loop until `condition` holds (30 s at most).
template <typename Condition>
void waitFor(Condition condition);

}  // namespace adsbench

#include "platform/core/RunLoop.h"

template <typename Condition>
void adsbench::waitFor(Condition condition) {
    platform::RunLoop::main().runUntil(condition, 30);
}
