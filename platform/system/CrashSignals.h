#pragma once
// A handler for the fatal signals, run on an alternate stack (so that a stack overflow can still
// be recorded) and chained to whatever handled those signals before.
//
// When one of the signals arrives, in this order: every watched signal goes back to its default
// action; the callback runs with the signal number; every watched signal whose earlier action was
// not the default gets that action back; the handler returns. The fault then happens again (or the
// abort goes on) and meets the earlier handler, or the default action that ends the process. A
// signal sent by a process (kill, raise) does not come back by itself, so it is raised again and
// delivered as soon as the handler returns. errno is left as it was.
//
// The callback runs inside a signal handler: it may call only async-signal-safe functions
// (open, write, close, the SignalSafeWriter, CallStack::captureReturnAddresses and
// writeFrameLine), never allocate and never take a lock.
//
// Each thread has its own alternate stack: install() sets one up for the calling thread, and a
// thread that wants its own overflow recorded calls installAlternateStackForCurrentThread().

#include <array>
#include <csignal>
#include <vector>

namespace platform {

class CrashSignals {
public:
    // The signals watched, in the order they are installed.
    static constexpr std::array<int, 7> kSignals = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP};

    using Callback = void (*)(int signal);

    // Installs the handler for every watched signal, keeping each earlier action; returns the
    // signals that could not be installed (they keep their earlier handling). Installing again
    // replaces the callback and keeps the earlier actions of the first installation.
    static std::vector<int> install(Callback callback);
    static void installAlternateStackForCurrentThread();

    // "SIGSEGV" and the like for a watched signal, "UNKNOWN" for any other.
    static const char* name(int signal);
};

}  // namespace platform
