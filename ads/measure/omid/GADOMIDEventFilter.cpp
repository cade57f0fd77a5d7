/*
 * Keeps the events accepted so far as bits of one mask, which is read and changed only on the
 * filter's queue.
 */
#include "ads/measure/omid/GADOMIDEventFilter.h"

GADOMIDEventFilter::GADOMIDEventFilter(uint64_t finalEventCode)
    : finalEventCode_(finalEventCode), syncQueue_(platform::DispatchQueue::makeConcurrent(kGADOMIDEventFilterQueueLabel)) {}

bool GADOMIDEventFilter::acceptEvent(uint64_t code, uint64_t blockingCodes) {
    bool accepted = false;
    syncQueue_->syncBarrier([&] {
        // Test and record share one barrier, so two threads offering the same event cannot both
        // succeed. With event 1 recorded, event 2 blocked by 4 passes and leaves 3.
        if (codes_ & (finalEventCode_ | blockingCodes | code)) return;
        codes_ |= code;
        accepted = true;
    });
    return accepted;
}

bool GADOMIDEventFilter::acceptAnyEvent(uint64_t requiredCodes) const {
    bool accepted = false;
    syncQueue_->sync([&] { accepted = !(codes_ & finalEventCode_) && (codes_ & requiredCodes) == requiredCodes; });
    return accepted;
}

bool GADOMIDEventFilter::isFinalEventAccepted() const {
    bool accepted = false;
    syncQueue_->sync([&] { accepted = (codes_ & finalEventCode_) != 0; });
    return accepted;
}
