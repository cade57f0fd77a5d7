#pragma once
// One devserver for a whole test program, started on first use and kept for the process (its
// routes' state is cleared by the tests that need it), stopped at exit.

#include <cstdlib>

#include "devserver/DevServer.h"

namespace devservertest {

inline devserver::DevServer& processServer() {
    static devserver::DevServer* instance = [] {
        auto* s = new devserver::DevServer();
        if (!s->start()) std::abort();
        // Stopped before the statics its serving threads use are destroyed at exit.
        std::atexit([] { processServer().stop(); });
        return s;
    }();
    return *instance;
}

}  // namespace devservertest
