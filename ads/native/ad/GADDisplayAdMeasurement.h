#pragma once
// Starts Open Measurement for a display (non-video) custom native ad, on the publisher's request.
// Video ads are measured by the SDK itself.
//
// Thread-safe: the start flag is an atomic exchange, so concurrent starts announce it once.

#include <atomic>
#include <memory>
#include <optional>

#include "platform/foundation/Error.h"

namespace platform {
class UIView;
}
class GADInternalNativeAd;

inline constexpr const char* kGADNativeAdSetMeasurementViewDid = "com.zivire.mt.native-ad.set-measurement-view.did";

class GADDisplayAdMeasurement {
public:
    explicit GADDisplayAdMeasurement(std::shared_ptr<GADInternalNativeAd> internalNativeAd)
        : internalNativeAd_(std::move(internalNativeAd)) {}

    std::shared_ptr<platform::UIView> view() const { return view_.lock(); }
    // Nothing for a video ad; a new view is announced to measurement.
    void setView(const std::shared_ptr<platform::UIView>& view);
    // False with internal error 22 for a video ad; true otherwise, the first call starting it.
    bool startWithError(std::optional<platform::Error>& error);

private:
    bool isVideo() const;

    std::atomic<bool> sessionStarted_{false};
    std::shared_ptr<GADInternalNativeAd> internalNativeAd_;
    std::weak_ptr<platform::UIView> view_;
};
