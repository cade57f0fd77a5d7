#pragma once
// The base of every loaded ad: its event context, its source of the view controller to present
// from, and the monitors it keeps alive. An ad is the object of every per-ad SDK notification.
// Monitors may be added from any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ads/core/events/GADEventContext.h"
#include "ads/formats/content/GADMonitorOwner.h"
#include "platform/foundation/Object.h"

class GADRootViewControllerProvider;

// Ad-format numbers shared by the formats, the intermission and the request pipeline.
enum GADAdFormat : int64_t {
    GADAdFormatUnknown = -1,
    GADAdFormatBanner = 0,
    GADAdFormatInterstitial = 1,
    GADAdFormatRewarded = 2,
    GADAdFormatNative = 3,
    GADAdFormatRewardedInterstitial = 4,
    GADAdFormatAppOpen = 6,
};

class GADAdContent : public platform::Object, public GADEventContextSource, public GADMonitorOwner {
public:
    GADAdContent(std::shared_ptr<GADEventContext> context, int64_t adFormat,
                 std::shared_ptr<GADRootViewControllerProvider> rootViewControllerProvider = nullptr);

    std::shared_ptr<GADEventContext> context() const override { return context_; }
    int64_t adFormat() const { return adFormat_; }
    const std::shared_ptr<GADRootViewControllerProvider>& rootViewControllerProvider() const {
        return rootViewControllerProvider_;
    }

    void addMonitor(std::shared_ptr<void> monitor) override;
    void nilOutMonitors();
    size_t monitorCount() const;

    // A creative may hold its page open for a while after the ad is closed; nested calls count.
    virtual void startDelayPageClose();
    virtual void endDelayPageClose();
    bool isPageCloseDelayed() const;

private:
    std::shared_ptr<GADEventContext> context_;
    int64_t adFormat_;
    std::shared_ptr<GADRootViewControllerProvider> rootViewControllerProvider_;
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<void>> monitors_;
    int delayPageCloseCount_ = 0;
};
