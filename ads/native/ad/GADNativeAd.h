#pragma once
// The unified native ad (type "6") as the application receives it: its assets, the relay of the
// SDK's notifications about it to the application's delegates, and what the publisher may do
// with it where the server allows: report clicks, touches and impressions, mute it, confirm
// clicks through a view of its own and report custom click gestures.
//
// Contract:
//  - Asset getters and reporting calls may come from any thread; delegate callbacks run on the
//    main thread. The ad's observations end with it.
//  - Muting happens at most once.
//  - Ad view registration and the AdChoices content view belong to the main thread.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/native/ad/GADNativeAdAssetsDataSource.h"
#include "ads/native/ad/GADNativeAdDelegate.h"
#include "ads/native/ad/GADPublicNativeAd.h"

namespace platform {
class DispatchQueue;
class UIView;
}  // namespace platform
class GADAdValue;
class GADNativeAssetViewTracker;

inline constexpr const char* kGADNativeAdCustomClickGestureDid = "com.zivire.native-ad.custom-click-gesture.did";
inline constexpr const char* kGADOnePixelImpressionDid = "com.zivire.ad.one-pixel-impression.did";

class GADNativeAd : public GADPublicNativeAd {
public:
    using PaidEventHandler = std::function<void(const GADAdValue&)>;

    // Registers the class for the ad loader; safe to call again.
    static void registerClass();

    GADNativeAd();
    void initWithInternalNativeAd(std::shared_ptr<GADInternalNativeAd> internalAd,
                                  std::shared_ptr<const GADResponseInfo> responseInfo) override;

    std::optional<std::string> headline() const;
    std::optional<std::string> callToAction() const;
    std::shared_ptr<GADNativeAdImage> icon() const;
    std::optional<std::string> body() const;
    std::optional<std::string> store() const;
    std::optional<std::string> price() const;
    std::optional<std::string> advertiser() const;
    std::optional<GADNativeAdImages> images() const;
    std::optional<GADDecimalNumber> starRating() const;
    std::optional<platform::Value::Dictionary> extraAssets() const;
    std::optional<GADMuteThisAdReasons> muteThisAdReasons() const;
    std::shared_ptr<GADNativeAdImage> adChoicesIcon() const;

    // An application-owned ad view, where the account allows it; asset views are keyed by asset
    // ID ("3013" the AdChoices view, "3010" the media view).
    using AssetViews = std::map<std::string, std::shared_ptr<platform::UIView>>;
    void registerAdView(const std::shared_ptr<platform::UIView>& adView, const AssetViews& clickableAssetViews,
                        const AssetViews& nonclickableAssetViews);
    void unregisterAdView();
    void updateAdChoicesView(const std::shared_ptr<platform::UIView>& view);
    void updateMediaView(const std::shared_ptr<platform::UIView>& view);

    PaidEventHandler paidEventHandler() const;
    void setPaidEventHandler(PaidEventHandler handler);
    std::shared_ptr<GADNativeAdDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<GADNativeAdDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<GADNativeAdUnconfirmedClickDelegate> unconfirmedClickDelegate() const;
    void setUnconfirmedClickDelegate(std::shared_ptr<GADNativeAdUnconfirmedClickDelegate> delegate);

    bool isCustomMuteThisAdAvailable() const;
    bool isCustomClickGestureEnabled() const;

    // Publisher reporting, where the ad's features allow it.
    void performClickWithData(const std::optional<platform::Value::Dictionary>& data);
    void reportTouchEventWithData(const std::optional<platform::Value::Dictionary>& data);
    bool recordImpressionWithData(const std::optional<platform::Value::Dictionary>& data);
    // An immersive video's player event, passed to its page (on the main thread); nothing for
    // other media.
    void recordEvent(const platform::Value::Dictionary& event);

    // A null reason mutes with the default reason's URL.
    void muteThisAdWithReason(const std::shared_ptr<GADMuteThisAdReason>& reason);
    // Null unregisters the current view.
    void registerClickConfirmingView(const std::shared_ptr<platform::UIView>& view);
    void cancelUnconfirmedClick();
    void enableCustomClickGestures();
    void recordCustomClickGesture();

private:
    void observeInternalAd();
    void callDelegate(GADNativeAdCallback callback, const char* selector, void (GADNativeAdDelegate::*method)(GADNativeAd&));

    GADObserverCollection adObservers_;
    std::shared_ptr<GADNativeAssetViewTracker> assetViewTracker_;
    std::atomic<bool> adMutedReported_{false};
    bool customClickGestureEnabledByPublisher_ = false;
    std::shared_ptr<GADNativeAdUnconfirmedClickDelegate> unconfirmedClickDelegate_;
    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    PaidEventHandler paidEventHandler_;  // lock queue
    std::weak_ptr<GADNativeAdDelegate> delegate_;
};
