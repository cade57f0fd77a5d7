#pragma once
// Decides when a mediated full-screen ad's impression is recorded: once, after the renderer told
// the adapter to present, as soon as the adapter reports its impression or a grace time passes
// without a present failure. A present failure inside the grace time, before any adapter
// impression, suppresses the impression for good; without a grace time (or with adapter
// invalidation switched off, "enable_adapter_invalidation") the impression follows the present
// tell at once.
//
// All state changes run on the serial queue "com.zivire.vorov.n.rtbImpression"; the impression
// is posted from a global queue, once (atomic flag).

#include <atomic>
#include <cstdint>
#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/core/DispatchQueue.h"

class GADAdContent;

inline constexpr const char* kGADRTBImpressionQueueLabel = "com.zivire.vorov.n.rtbImpression";

class GADRTBFullScreenImpressionMonitor : public std::enable_shared_from_this<GADRTBFullScreenImpressionMonitor> {
public:
    enum class Status : int64_t { Undecided = 0, Valid = 1, Invalid = 2 };

    // Makes the monitor for the content and adds it to the content; the timeout in seconds.
    static void addMonitorToAd(const std::shared_ptr<GADAdContent>& ad, double timeout);
    static std::shared_ptr<GADRTBFullScreenImpressionMonitor> make(const std::shared_ptr<GADAdContent>& ad,
                                                                   double timeout);

private:
    GADRTBFullScreenImpressionMonitor() = default;
    void observe(const std::shared_ptr<GADAdContent>& ad);
    // Lock queue only.
    void didTellAdapterToPresent();
    void validateImpression();
    void invalidateImpression();
    void maybePingImpression();

    GADObserverCollection observers_;
    bool didTellAdapterToPresent_ = false;
    std::weak_ptr<GADAdContent> ad_;
    std::atomic<bool> didPostImpression_{false};
    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    Status impressionStatus_ = Status::Undecided;
    double timeout_ = 0;
};
