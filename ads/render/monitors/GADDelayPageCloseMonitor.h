#pragma once
// Lets a creative hold back the closing of its page ("delayPageClosed" with "start" or "stop"):
// while a delay runs the monitor keeps the ad, and with it the ad's monitors, alive. A delay
// ends by "stop" or after delay_page_close_timeout seconds on the platform clock, whichever comes
// first; the time-out of an earlier delay never ends a later one.
// Actions may arrive on any thread; all state is kept on the main thread.

#include <cstdint>
#include <memory>

#include "ads/core/events/GADObserverCollection.h"

class GADAdContent;

inline constexpr const char* kGADDelayPageClosedAction = "com.zivire.ad.action.received.delayPageClosed";

class GADDelayPageCloseMonitor : public std::enable_shared_from_this<GADDelayPageCloseMonitor> {
public:
    static std::shared_ptr<GADDelayPageCloseMonitor> make(const std::shared_ptr<GADAdContent>& ad,
                                                          const std::shared_ptr<platform::Object>& messageSource);

    void handleDelayPageCloseNotification(const GADNotification& notification);
    void handleDelayPageCloseTimeout(int64_t identifier);
    void endDelayPageClose();
    bool isDelaying() const { return strongAd_ != nullptr; }

private:
    GADDelayPageCloseMonitor() = default;

    GADObserverCollection observers_;
    std::weak_ptr<GADAdContent> ad_;
    std::shared_ptr<GADAdContent> strongAd_;
    int64_t timeoutIdentifier_ = 0;
};
