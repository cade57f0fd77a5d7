#pragma once
// Counts a banner's refresh interval for one ad: paused and resumed by that ad's refresh
// notifications, expired at once by its creative's unload. Each expiry runs the refresh handler
// on the main queue and starts the next interval.

#include <functional>
#include <memory>

#include "ads/core/events/GADObserverCollection.h"

namespace platform {
class DispatchQueue;
class Object;
}  // namespace platform
class GADTimer;

inline constexpr const char* kGADRefreshPausedNotification = "com.zivire.ad.refresh-paused.did";
inline constexpr const char* kGADRefreshResumedNotification = "com.zivire.ad.refresh-resumed.did";
inline constexpr const char* kGADMRAIDUnloadNotification = "com.zivire.ad.mraid.unload.did";

class GADRefreshTimer : public std::enable_shared_from_this<GADRefreshTimer> {
public:
    // An interval of 0 or less never fires by itself; only forceExpire() runs the handler then.
    static std::shared_ptr<GADRefreshTimer> make(double refreshInterval,
                                                 const std::shared_ptr<platform::Object>& messageSource,
                                                 std::function<void()> refreshHandler);
    void start();
    void pause();
    void resume();
    void restart();
    void forceExpire();
    double refreshInterval() const { return refreshInterval_; }

private:
    explicit GADRefreshTimer(double refreshInterval);
    std::shared_ptr<GADTimer> makeTimer() const;
    void onLockQueue(std::function<void(GADRefreshTimer&)> block);

    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    GADObserverCollection observers_;
    std::shared_ptr<GADTimer> timer_;  // only on the lock queue
    double refreshInterval_;
    std::function<void()> handler_;
};
