/*
 * Runs each load at once or queues it, depending on one flag shared by the whole process.
 */
#include "app/ads/AdRequestGate.h"

#include <vector>

namespace app {

namespace {

struct Gate {
    bool open = false;
    std::vector<std::function<void()>> waiting;
};

Gate& gate() {
    static Gate* shared = new Gate();
    return *shared;
}

}  // namespace

bool AdRequestGate::isOpen() { return gate().open; }

void AdRequestGate::whenOpen(std::function<void()> load) {
    if (gate().open) load();
    else gate().waiting.push_back(std::move(load));
}

void AdRequestGate::open() {
    if (gate().open) return;
    // Set before the loads run, so one that calls whenOpen runs its load at once and queues
    // nothing.
    gate().open = true;
    auto waiting = std::move(gate().waiting);
    gate().waiting.clear();
    for (auto& load : waiting) load();
}

void AdRequestGate::resetForTesting() {
    gate().open = false;
    gate().waiting.clear();
}

}  // namespace app
