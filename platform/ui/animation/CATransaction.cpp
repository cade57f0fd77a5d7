/*
 * Tracks the open transactions on a stack and decides when layer changes are committed. begin
 * pushes a frame, the setters write to the innermost one, and commit pops it; popping the last
 * runs commitNow, which lays out and marks the render roots and then calls the observers. A change
 * made with no transaction open reaches commitNow through a block on the main queue. Everything
 * lives in one static State without a lock.
 */
#include "platform/ui/animation/CATransaction.h"

#include <map>
#include <vector>

#include "platform/core/DispatchQueue.h"
#include "platform/ui/animation/CALayer.h"

namespace platform {

namespace {
struct Frame {
    // A nested transaction starts from these defaults and inherits nothing: inside one set to 1
    // second it still reads 0.25.
    double duration = 0.25;
    std::shared_ptr<CAMediaTimingFunction> timing;
    bool disableActions = false;
    // Shared, so the group can outlive its frame while animations are still running.
    std::shared_ptr<CATransactionGroup> group = std::make_shared<CATransactionGroup>();
};

struct State {
    std::vector<Frame> stack;
    bool implicitScheduled = false;
    std::map<size_t, std::function<void()>> observers;
    size_t nextObserver = 1;
    uint64_t commits = 0;
    uint64_t changes = 0;
};

State& state() {
    static State s;
    return s;
}

const Frame& top() {
    static const Frame defaults;
    auto& s = state();
    return s.stack.empty() ? defaults : s.stack.back();
}

void commitNow() {
    auto& s = state();
    // Cleared first, so that a change made during layout or by an observer can schedule another
    // commit.
    s.implicitScheduled = false;
    for (auto& root : CALayer::renderRoots()) {
        root->layoutIfNeeded();
        root->markDisplayedRecursively();
    }
    s.commits++;
    // Iterating over a copy lets observers add or remove observers; one removed during the round
    // still runs in it.
    auto observers = s.observers;
    for (auto& [token, fn] : observers) fn();
}
}  // namespace

void CATransactionGroup::animationStopped() {
    pending--;
    maybeComplete();
}

void CATransactionGroup::maybeComplete() {
    // Called both on commit and when an animation stops, as either may be the last condition to be
    // met.
    if (!committed || pending > 0 || !completion) return;
    auto block = std::move(completion);
    // A moved-from std::function has an unspecified value; emptying it keeps the block from being
    // queued twice.
    completion = nullptr;
    DispatchQueue::main()->async(std::move(block));
}

void CATransaction::begin() { state().stack.emplace_back(); }

void CATransaction::commit() {
    auto& s = state();
    if (s.stack.empty()) return;
    Frame frame = std::move(s.stack.back());
    s.stack.pop_back();
    frame.group->committed = true;
    // The block is queued before commitNow but runs on a later main-queue turn, so it sees the
    // commit done.
    frame.group->maybeComplete();
    if (s.stack.empty()) commitNow();
}

void CATransaction::flush() {
    // Does nothing while an explicit transaction is open; its outermost commit will do the work.
    if (state().stack.empty()) commitNow();
}

double CATransaction::animationDuration() { return top().duration; }
void CATransaction::setAnimationDuration(double seconds) {
    if (!state().stack.empty()) state().stack.back().duration = seconds;
}
std::shared_ptr<CAMediaTimingFunction> CATransaction::animationTimingFunction() { return top().timing; }
void CATransaction::setAnimationTimingFunction(std::shared_ptr<CAMediaTimingFunction> f) {
    if (!state().stack.empty()) state().stack.back().timing = std::move(f);
}
bool CATransaction::disableActions() { return top().disableActions; }
void CATransaction::setDisableActions(bool disable) {
    if (!state().stack.empty()) state().stack.back().disableActions = disable;
}
void CATransaction::setCompletionBlock(std::function<void()> block) {
    if (!state().stack.empty()) state().stack.back().group->completion = std::move(block);
}

size_t CATransaction::addCommitObserver(std::function<void()> observer) {
    auto& s = state();
    const size_t token = s.nextObserver++;
    s.observers[token] = std::move(observer);
    return token;
}

void CATransaction::removeCommitObserver(size_t token) { state().observers.erase(token); }

uint64_t CATransaction::commitCount() { return state().commits; }
uint64_t CATransaction::changeCount() { return state().changes; }

std::vector<std::shared_ptr<CATransactionGroup>> CATransaction::openGroups() {
    std::vector<std::shared_ptr<CATransactionGroup>> out;
    for (auto& f : state().stack) out.push_back(f.group);
    return out;
}

void CATransaction::layerDidChange() {
    auto& s = state();
    ++s.changes;
    // Many changes in one turn share a single queued commit, though each one is counted.
    if (s.implicitScheduled) return;
    s.implicitScheduled = true;
    DispatchQueue::main()->async([] {
        // Checked again because a commit or flush may have done the work already. If a transaction
        // is open, the flag stays set until commitNow clears it.
        if (state().implicitScheduled && state().stack.empty()) commitNow();
    });
}

}  // namespace platform
