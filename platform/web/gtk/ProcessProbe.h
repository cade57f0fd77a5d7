#pragma once
// Finds a web process that stopped answering while nothing reaches its page. The engine asks a
// web process whether it answers only when input (a click, a key, a scroll) has gone to its page,
// so a page looping with nobody touching it would hold a core until it is replaced. A probe asks
// the process of a loaded page, once a round, to run an empty script; a probe still unanswered
// at the next round means the process has not answered for a whole round, which is what the
// engine reports after an unanswered input. Internal to the web library; main thread only.
//
// Cost: one timer serves every probe, on whole seconds so that it wakes with the loop's other
// second timers, and runs only while some probe watches a page; a round sends each watched
// process one empty script, never a second one while the first is unanswered.

#include <cstdint>
#include <functional>

typedef struct _WebKitWebView WebKitWebView;

namespace platform::web {

// The time between two rounds, in seconds.
inline constexpr unsigned kProcessProbeRound = 2;

class ProcessProbe {
public:
    // `answered(true)` for each answer, `answered(false)` at each round that finds a probe
    // unanswered since the round before. `view` outlives the probe.
    ProcessProbe(WebKitWebView* view, std::function<void(bool answered)> answered);
    ~ProcessProbe();
    ProcessProbe(const ProcessProbe&) = delete;
    ProcessProbe& operator=(const ProcessProbe&) = delete;

    // A page is in a running process: probe it from the next round on.
    void watch();
    // The process ended: nothing to probe until the next page. An answer still to come from it
    // is dropped.
    void pause();

    // Whether the rounds' timer runs (for tests and benchmarks).
    static bool roundsRunning();

private:
    friend struct ProcessProbeRounds;
    void probe();

    WebKitWebView* view_;
    std::function<void(bool)> answered_;
    uint64_t identifier_;
    bool watching_ = false;
    // The probe awaiting its answer, 0 when none.
    uint64_t awaited_ = 0;
    uint64_t sent_ = 0;
};

}  // namespace platform::web
