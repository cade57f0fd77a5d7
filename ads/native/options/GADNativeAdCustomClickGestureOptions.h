#pragma once
// The ad-loader option that lets a swipe (and optionally a tap) count as a click on a native ad.

#include <cstdint>

#include "ads/request/load/GADAdLoaderOptions.h"

class GADNativeAdCustomClickGestureOptions : public GADAdLoaderOptions {
public:
    GADNativeAdCustomClickGestureOptions(uint64_t swipeGestureDirection, bool tapsAllowed)
        : swipeGestureDirection_(swipeGestureDirection), tapsAllowed_(tapsAllowed) {}

    uint64_t swipeGestureDirection() const { return swipeGestureDirection_; }
    void setSwipeGestureDirection(uint64_t direction) { swipeGestureDirection_ = direction; }
    bool areTapsAllowed() const { return tapsAllowed_; }
    void setTapsAllowed(bool allowed) { tapsAllowed_ = allowed; }

    std::shared_ptr<GADAdLoaderOptions> copy() const override;
    std::optional<platform::Value::Dictionary> requestParameters() const override;

private:
    uint64_t swipeGestureDirection_;
    bool tapsAllowed_;
};

// "sccg_dir": direction, always; "sccg_tap": "1" when taps are allowed.
platform::Value::Dictionary GADSwipeGestureClickParameters(uint64_t direction, bool tapsAllowed);
