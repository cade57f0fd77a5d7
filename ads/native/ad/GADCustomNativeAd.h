#pragma once
// The custom native ad (type "3") as the application receives it: assets read by the keys of
// the publisher's own format, clicks and impressions the publisher reports, an optional click
// handler of its own, and Open Measurement for display ads. Its media content carries the ad, so
// that a media view showing its video has the video measured there.
//
// Contract:
//  - The click handler is guarded by a serial queue and always runs on the main queue.
//  - Delegate callbacks follow the ad's notifications (main thread); an ad without a native
//    script context relays none.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/native/ad/GADCustomNativeAdDelegate.h"
#include "ads/native/ad/GADDisplayAdMeasurement.h"
#include "ads/native/ad/GADNativeAdAssetsDataSource.h"
#include "ads/native/ad/GADPublicNativeAd.h"

namespace platform {
class DispatchQueue;
}

// The asset key of a custom native ad's media view.
inline constexpr const char* kGADCustomNativeAdMediaViewKey = "_videoMediaView";
inline constexpr const char* kGADNativeAdCustomClickAction = "com.zivire.ad.action.received.nativeAdCustomClick";

class GADCustomNativeAd : public GADPublicNativeAd {
public:
    using ClickHandler = std::function<void(const std::string& assetKey)>;

    static void registerClass();

    GADCustomNativeAd();
    void initWithInternalNativeAd(std::shared_ptr<GADInternalNativeAd> internalAd,
                                  std::shared_ptr<const GADResponseInfo> responseInfo) override;

    std::shared_ptr<GADNativeAdImage> imageForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    // The custom asset keys, plus the media view's when the ad has media content, in
    // case-insensitive order.
    std::vector<std::string> availableAssetKeys() const;
    std::string formatID() const;
    // The class name of the network that loaded the ad, when known.
    std::optional<std::string> adNetworkClassName() const;

    void performClickOnAssetWithKey(const std::string& key);
    void recordImpression();
    ClickHandler customClickHandler() const;
    void setCustomClickHandler(ClickHandler handler);

    const std::shared_ptr<GADDisplayAdMeasurement>& displayAdMeasurement() const { return displayAdMeasurement_; }
    void setDisplayAdMeasurement(std::shared_ptr<GADDisplayAdMeasurement> measurement) {
        displayAdMeasurement_ = std::move(measurement);
    }
    std::shared_ptr<GADCustomNativeAdDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<GADCustomNativeAdDelegate>& delegate) { delegate_ = delegate; }

    // "<GADCustomNativeAd: 0x..., availableAssetKeys:[a, b]>".
    std::string description() const;

private:
    void observeInternalAd();
    std::optional<GADNativeCustomAssets> customAssets() const;
    ClickHandler storedClickHandler() const;

    GADObserverCollection observers_;
    std::shared_ptr<GADDisplayAdMeasurement> displayAdMeasurement_;
    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    ClickHandler customClickHandler_;  // lock queue
    std::weak_ptr<GADCustomNativeAdDelegate> delegate_;
};
