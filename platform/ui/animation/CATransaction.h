#pragma once
// Transactions group layer changes and animations.
//
// Contract:
//  - begin()/commit() nest. Committing the outermost transaction commits at once: every
//    layer in a displayed tree (see CALayer::setRenderRoot) is marked displayed and the
//    commit observers run. Changes made outside any explicit transaction are committed by an
//    implicit transaction on the next turn of the main run loop.
//  - The completion block of a transaction runs on the main queue once every animation added
//    while it (or a transaction nested in it) was open has stopped, finished or removed; with
//    no such animation, on the main-queue turn after the commit.
//  - animationDuration (default 0.25 s) and animationTimingFunction are read by view
//    animations; disableActions is kept for callers that set it (layers have no implicit
//    actions here: a property change is immediate unless an animation is added).
// Main thread only.

#include <functional>
#include <memory>

#include "platform/ui/animation/CAMediaTimingFunction.h"

namespace platform {

struct CATransactionGroup;

class CATransaction {
public:
    static void begin();
    static void commit();
    // Commits any implicit transaction now.
    static void flush();

    static double animationDuration();
    static void setAnimationDuration(double seconds);
    static std::shared_ptr<CAMediaTimingFunction> animationTimingFunction();
    static void setAnimationTimingFunction(std::shared_ptr<CAMediaTimingFunction> f);
    static bool disableActions();
    static void setDisableActions(bool disable);
    static void setCompletionBlock(std::function<void()> block);

    // Runs after every commit (the terminal screen redraws from it). Returns a token.
    static size_t addCommitObserver(std::function<void()> observer);
    static void removeCommitObserver(size_t token);
    // Number of commits so far (changes by one per commit).
    static uint64_t commitCount();
    // Number of changes to layers so far, counted as they are made (before their commit).
    static uint64_t changeCount();

    // Internal: groups of the open transactions (innermost last) and change notification.
    static std::vector<std::shared_ptr<CATransactionGroup>> openGroups();
    static void layerDidChange();
};

// Counts the animations of a transaction that have not stopped yet.
struct CATransactionGroup {
    int pending = 0;
    bool committed = false;
    std::function<void()> completion;
    void animationStopped();
    void maybeComplete();
};

}  // namespace platform
