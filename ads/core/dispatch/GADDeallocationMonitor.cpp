/*
 * Hooks callbacks onto the end of an object by storing a monitor in it under a private key.
 * GADAddDeallocationHandler finds or creates that monitor under a single lock. The first callback
 * goes straight into the list, later ones pass through the monitor's serial queue, and the
 * destructor runs them all.
 */
#include "ads/core/dispatch/GADDeallocationMonitor.h"

#include <mutex>

#include "ads/core/dispatch/GADDispatch.h"

namespace {
// Only the address of this constant serves as the key; its value is not read.
const char kAssociationKey = 0;
// Two threads adding the first handler for one object at once must still share one monitor.
std::mutex gAttachLock;
}  // namespace

const void* GADDeallocationMonitor::associationKey() { return &kAssociationKey; }

GADDeallocationMonitor::GADDeallocationMonitor()
    : lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.dealloc-monitor", GADQueueAttribute::Serial,
                                        GADQualityOfService::Utility)) {}

GADDeallocationMonitor::~GADDeallocationMonitor() {
    // Nothing else can reach the monitor now, so the list is read without its queue.
    for (auto& block : completionBlocks_) {
        if (block) block();
    }
}

std::shared_ptr<GADDeallocationMonitor> GADDeallocationMonitor::attach(platform::Object& object,
                                                                       std::function<void()> completion) {
    std::shared_ptr<GADDeallocationMonitor> monitor(new GADDeallocationMonitor());
    // The monitor is not yet attached, so no other thread can reach the list and the queue is not
    // needed.
    if (completion) monitor->completionBlocks_.push_back(std::move(completion));
    object.setAssociatedValue(associationKey(), monitor);
    return monitor;
}

void GADDeallocationMonitor::addCompletionHandler(std::function<void()> completion) {
    if (!completion) return;
    auto self = shared_from_this();
    // The serial queue keeps two appends from changing the vector at once and sets their order.
    // The lambda is mutable so that the callback can be moved out of its capture.
    lockQueue_->async([self, completion = std::move(completion)]() mutable {
        self->completionBlocks_.push_back(std::move(completion));
    });
}

void GADAddDeallocationHandler(platform::Object& object, std::function<void()> completion) {
    if (!completion) return;
    std::lock_guard<std::mutex> lock(gAttachLock);
    if (auto monitor = object.associatedValue<GADDeallocationMonitor>(GADDeallocationMonitor::associationKey())) {
        monitor->addCompletionHandler(std::move(completion));
    } else {
        GADDeallocationMonitor::attach(object, std::move(completion));
    }
}
