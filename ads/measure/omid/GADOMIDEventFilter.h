#pragma once
// Guards a session against events out of order or repeated: each event has a bit; an event is
// accepted once, unless a blocking event or the final event came first. Safe from any thread:
// accepts are serialised as barriers on the filter's own queue, reads see a consistent set.

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "platform/core/DispatchQueue.h"

enum GADOMIDEventCode : uint64_t {
    kGADOMIDEventSessionStart = 1,
    kGADOMIDEventImpression = 2,
    kGADOMIDEventLoaded = 4,
    kGADOMIDEventAdEventsCreated = 8,
    kGADOMIDEventMediaEventsCreated = 16,
    kGADOMIDEventSessionFinish = 32,
};

inline constexpr const char* kGADOMIDEventFilterQueueLabel = "com.iab.omidEventFilter.concurrent.queue";

class GADOMIDEventFilter {
public:
    explicit GADOMIDEventFilter(uint64_t finalEventCode);

    // Records the event unless it, the final event or a blocking event is already recorded.
    bool acceptEvent(uint64_t code, uint64_t blockingCodes = 0);
    // Whether a repeatable event may pass: every required event recorded, the final one not.
    bool acceptAnyEvent(uint64_t requiredCodes) const;
    bool isFinalEventAccepted() const;

private:
    uint64_t codes_ = 0;
    const uint64_t finalEventCode_;
    std::shared_ptr<platform::DispatchQueue> syncQueue_;
};
