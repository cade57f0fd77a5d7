#pragma once
// Connects one native ad to its native ad page: clicks and impressions of the ad go to the page's
// click and impression functions, and the page's replies ("clickRecorded", "impressionRecorded",
// "unconfirmedClick", "nativeImpressionFlowControl") come back as the SDK notifications the
// public ads and measurement observe. It also confirms unconfirmed clicks.
//
// Contract:
//  - Every handler runs on the main thread (main operation queue) and does nothing once the ad
//    is gone; the ad is held weakly, the page context strongly.
//  - Lives as long as the ad that keeps it as a monitor.
//  - An impression carries "view_signals", the signal module's opaque value of the ad's
//    registered view, unless "native_view_signals_enabled" is off or the ad has no view.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/foundation/Value.h"

class GADInternalNativeAd;
class GADNativeAdContext;

inline constexpr const char* kGADNativeAdUnapprovedClickDid = "com.zivire.native-ad.unapproved-click.did";
inline constexpr const char* kGADAdImpressionDid = "com.zivire.ad.impression.did";
inline constexpr const char* kGADClickRecordedAction = "com.zivire.ad.action.received.clickRecorded";
inline constexpr const char* kGADImpressionRecordedAction = "com.zivire.ad.action.received.impressionRecorded";
inline constexpr const char* kGADUnconfirmedClickAction = "com.zivire.ad.action.received.unconfirmedClick";
inline constexpr const char* kGADConfirmationClickDid = "com.zivire.ad.confirmation-click.did";
inline constexpr const char* kGADNativeImpressionFlowControlAction =
    "com.zivire.ad.action.received.nativeImpressionFlowControl";
inline constexpr const char* kGADAdClickRecordDid = "com.zivire.mt.ad.click.record.did";
inline constexpr const char* kGADAdSwipeGestureRecordDid = "com.zivire.mt.ad.swipe-gesture.record.did";
inline constexpr const char* kGADAdImpressionRecordDid = "com.zivire.mt.ad.impression.record.did";
inline constexpr const char* kGADAdUnconfirmedClickReceiveDid = "com.zivire.mt.ad.unconfirmed-click.receive.did";
inline constexpr const char* kGADAdUnconfirmedClickCancelDid = "com.zivire.mt.ad.unconfirmed-click.cancel.did";
inline constexpr const char* kGADNativeAdImpressionFlowControlDid = "com.zivire.native-ad.impression.flow-control.did";

// The click types a click notification may carry ("click_type").
inline constexpr int64_t kGADNativeClickTypeCustomGesture = 2;

class GADNativeAdClickAndImpressionMonitor : public std::enable_shared_from_this<GADNativeAdClickAndImpressionMonitor> {
public:
    static std::shared_ptr<GADNativeAdClickAndImpressionMonitor> make(const std::shared_ptr<GADInternalNativeAd>& ad,
                                                                      std::shared_ptr<GADNativeAdContext> nativeAdContext,
                                                                      platform::Value::Dictionary adConfiguration);

    // Sends the confirmation of the pending unconfirmed click, `timeInterval` seconds after it.
    void handleConfirmationClick(double timeInterval);

private:
    GADNativeAdClickAndImpressionMonitor() = default;
    void observe();
    void handleClick(const GADNotification& notification);
    void handleImpression(const GADNotification& notification);
    void handleClickRecordedAction(const GADNotification& notification);
    void handleImpressionRecordedAction();
    void handleUnconfirmedClickAction(const GADNotification& notification);
    void handleImpressionFlowControl(const GADNotification& notification);

    GADObserverCollection observers_;
    std::weak_ptr<GADInternalNativeAd> nativeAd_;
    std::shared_ptr<GADNativeAdContext> nativeAdContext_;
    platform::Value::Dictionary adConfiguration_;
};

// The "click" dictionary the page's click function reads, for a click on `assetName`.
platform::Value::Dictionary GADNativeClickDictionary(const GADInternalNativeAd& ad, const std::string& assetName,
                                                     int64_t clickType, double nowSecondsSince1970);
