#pragma once
// Walks a view tree depth first without holding the main thread for the whole walk: each view is
// handed to the traversal block on the main thread, one at a time, from a low-priority serial
// queue; the last subview of a view is visited first. One traversal at a time: a second one asked
// for while the first runs completes at once with false. Completions run on the main queue.
// traverseView belongs on the main thread.

#include <atomic>
#include <functional>
#include <memory>

namespace platform {
class DispatchQueue;
class UIView;
}  // namespace platform

class GADViewHierarchyTraverser : public std::enable_shared_from_this<GADViewHierarchyTraverser> {
public:
    using TraversalBlock = std::function<void(const std::shared_ptr<platform::UIView>& view, long sequenceNumber)>;
    using CompletionBlock = std::function<void(bool traversed)>;

    static std::shared_ptr<GADViewHierarchyTraverser> make();

    void traverseView(const std::shared_ptr<platform::UIView>& view, TraversalBlock traversalBlock,
                      CompletionBlock completionBlock);
    void setTraversing(bool traversing) { traversing_ = traversing; }
    bool traversing() const { return traversing_; }

private:
    GADViewHierarchyTraverser() = default;

    std::atomic<bool> traversing_{false};
    long sequenceNumber_ = 0;
    std::shared_ptr<platform::DispatchQueue> SDKLowPrioritySerialQueue_;
};
