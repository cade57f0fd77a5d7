/*
 * Flattens the tree in one go on the calling thread and defers only the visits: each view becomes
 * a job on the serial queue, and a last job behind them reports success and clears the busy flag.
 */
#include "ads/measure/analytics/GADViewHierarchyTraverser.h"

#include <vector>

#include "ads/core/dispatch/GADDispatch.h"
#include "platform/ui/kit/UIView.h"

std::shared_ptr<GADViewHierarchyTraverser> GADViewHierarchyTraverser::make() {
    std::shared_ptr<GADViewHierarchyTraverser> traverser(new GADViewHierarchyTraverser());
    traverser->SDKLowPrioritySerialQueue_ = GADCreateDispatchQueue(
        "com.zivire.vorov.n.view-hierarchy", GADQueueAttribute::Serial, GADQualityOfService::Utility);
    return traverser;
}

void GADViewHierarchyTraverser::traverseView(const std::shared_ptr<platform::UIView>& view,
                                             TraversalBlock traversalBlock, CompletionBlock completionBlock) {
    // Without a completion block nothing is walked, even if a traversal block is given.
    if (!completionBlock) return;
    if (!view || !traversalBlock || traversing_) {
        platform::DispatchQueue::main()->async([completionBlock] { completionBlock(false); });
        return;
    }
    traversing_ = true;
    const long sequenceNumber = ++sequenceNumber_;
    auto block = std::make_shared<TraversalBlock>(std::move(traversalBlock));
    std::vector<std::shared_ptr<platform::UIView>> stack{view};
    // A root with childless subviews A and B is visited as root, B, A, since the last one pushed
    // is popped first.
    while (!stack.empty()) {
        std::weak_ptr<platform::UIView> visited = stack.back();
        stack.pop_back();
        const auto& subviews = visited.lock()->subviews();
        stack.insert(stack.end(), subviews.begin(), subviews.end());
        // The weak pointer lets a view that goes away before its turn be skipped, and sync holds
        // back the next job until this visit ends.
        SDKLowPrioritySerialQueue_->async([visited, block, sequenceNumber] {
            platform::DispatchQueue::main()->sync([&] {
                if (auto strong = visited.lock()) (*block)(strong, sequenceNumber);
            });
        });
    }
    std::weak_ptr<GADViewHierarchyTraverser> weakSelf = weak_from_this();
    SDKLowPrioritySerialQueue_->async([weakSelf, completionBlock] {
        platform::DispatchQueue::main()->async([completionBlock] { completionBlock(true); });
        if (auto strong = weakSelf.lock()) strong->setTraversing(false);
    });
}
