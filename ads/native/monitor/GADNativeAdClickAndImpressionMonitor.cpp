/*
 * Stands between a native ad's click and impression notifications and the ad's script context.
 * Notices from the ad are turned into parameter dictionaries and handed to the script; actions the
 * script sends back are posted again as notifications on the ad. A click the script calls
 * unconfirmed is kept as state on the ad, and the next tap or confirmation notice either confirms
 * or cancels it. Handlers run on the main queue and hold the ad weakly, so each does nothing once
 * the ad is gone.
 */
#include "ads/native/monitor/GADNativeAdClickAndImpressionMonitor.h"

#include <cmath>

#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/monitor/GADNativeClickParameters.h"
#include "ads/native/script/GADNativeAdContext.h"
#include "ads/native/tracking/GADNativeAdViewTracker.h"
#include "ads/native/views/GADNativeViewSignals.h"
#include "ads/request/signals/GADTouchSignals.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/kit/UIView.h"

using platform::Value;

namespace {

const Value::Dictionary* parametersOf(const GADNotification& notification) {
    // Null covers both a missing "parameters" entry and one that is not a dictionary.
    const Value* parameters =
        GADObjectForKeyOfClass(&notification.userInfo.dictionary(), "parameters", Value::Type::Dictionary);
    return parameters ? parameters->asDictionary() : nullptr;
}

}  // namespace

std::shared_ptr<GADNativeAdClickAndImpressionMonitor> GADNativeAdClickAndImpressionMonitor::make(
    const std::shared_ptr<GADInternalNativeAd>& ad, std::shared_ptr<GADNativeAdContext> nativeAdContext,
    Value::Dictionary adConfiguration) {
    std::shared_ptr<GADNativeAdClickAndImpressionMonitor> monitor(new GADNativeAdClickAndImpressionMonitor());
    monitor->nativeAd_ = ad;
    monitor->nativeAdContext_ = std::move(nativeAdContext);
    monitor->adConfiguration_ = std::move(adConfiguration);
    // Observing waits until a shared_ptr owns the monitor, because weak_from_this() would be empty
    // in the constructor, and until the ad and context are set, because they are the objects
    // observed.
    monitor->observe();
    return monitor;
}

void GADNativeAdClickAndImpressionMonitor::observe() {
    auto ad = nativeAd_.lock();
    const auto& main = platform::OperationQueue::mainQueue();
    std::weak_ptr<GADNativeAdClickAndImpressionMonitor> weakSelf = weak_from_this();
    // Turns a member function into an observer block. The weak reference keeps the observers,
    // which the monitor itself owns, from keeping the monitor alive.
    auto on = [weakSelf](void (GADNativeAdClickAndImpressionMonitor::*handler)(const GADNotification&)) {
        return [weakSelf, handler](const GADNotification& notification) {
            if (auto self = weakSelf.lock()) ((*self).*handler)(notification);
        };
    };
    observers_.addObserverForName(kGADNativeAdUnapprovedClickDid, ad, main, on(&GADNativeAdClickAndImpressionMonitor::handleClick));
    observers_.addObserverForName(kGADAdImpressionDid, ad, main, on(&GADNativeAdClickAndImpressionMonitor::handleImpression));
    observers_.addObserverForName(kGADClickRecordedAction, nativeAdContext_, main,
                                  on(&GADNativeAdClickAndImpressionMonitor::handleClickRecordedAction));
    observers_.addObserverForName(kGADImpressionRecordedAction, nativeAdContext_, main, [weakSelf](const GADNotification&) {
        if (auto self = weakSelf.lock()) self->handleImpressionRecordedAction();
    });
    observers_.addObserverForName(kGADUnconfirmedClickAction, nativeAdContext_, main,
                                  on(&GADNativeAdClickAndImpressionMonitor::handleUnconfirmedClickAction));
    // The second way to confirm a click, beside a tap on the confirming view. The interval is read
    // from the notice, and 0 stands for none given.
    observers_.addObserverForName(kGADConfirmationClickDid, ad, main, [weakSelf](const GADNotification& notification) {
        if (auto self = weakSelf.lock())
            self->handleConfirmationClick(GADDoubleForKey(&notification.userInfo.dictionary(), "time_interval", 0));
    });
    observers_.addObserverForName(kGADNativeImpressionFlowControlAction, nativeAdContext_, main,
                                  on(&GADNativeAdClickAndImpressionMonitor::handleImpressionFlowControl));
}

Value::Dictionary GADNativeClickDictionary(const GADInternalNativeAd& ad, const std::string& assetName, int64_t clickType,
                                           double nowSecondsSince1970) {
    // The time goes in as whole milliseconds: 1000.25 seconds becomes 1000250. The cast to a
    // 64-bit integer drops any smaller fraction. An ad without a type gives an empty template
    // rather than leaving the key out.
    return {
        {"template", Value(ad.adConfigurationAdType().value_or(""))},
        {"asset", Value(assetName)},
        {"sdk_version", Value(kGADNativeAdContextSDKVersion)},
        {"timestamp", Value(static_cast<int64_t>(nowSecondsSince1970 * 1000))},
        {"custom_one_point_five_click_eligible", Value(ad.isCustomOnePointFiveClickEnabled())},
        {"view_aware_api_used", Value(ad.viewAwareAPIUsed())},
        {"custom_mute_requested", Value(ad.nativeAdFeatures().customMuteThisAdRequested())},
        {"custom_mute_enabled", Value(ad.customMuteThisAdAvailable())},
        {"custom_click_gesture_eligible", Value(ad.isCustomClickGestureEnabled())},
        {"is_custom_click_gesture", Value(clickType == kGADNativeClickTypeCustomGesture)},
    };
}

void GADNativeAdClickAndImpressionMonitor::handleClick(const GADNotification& notification) {
    auto ad = nativeAd_.lock();
    if (!ad) return;
    auto click = GADNativeClickFromUserInfo(notification.userInfo);
    // User info that does not describe a click ends here, before any pending confirmation is
    // touched.
    if (!click) return;
    auto tappedView = notification.userInfoObject<platform::UIView>("tapped_asset_view");
    const int64_t clickType = click->clickType;

    // While a confirmation is pending, a tap on a view has two outcomes. Custom gestures and
    // clicks without a tapped view skip this step, so they leave the pending click as it is and
    // are sent as ordinary clicks.
    if (ad->clickConfirmationRequired() && tappedView && clickType != kGADNativeClickTypeCustomGesture) {
        if (tappedView == ad->clickConfirmingView()) {
            // A tap on the confirming view completes the earlier click and must not count as a new
            // one, hence the return.
            handleConfirmationClick(ad->confirmationClickTimeInterval());
            return;
        }
        // A tap on another view drops the pending click and tells observers so, then goes on below
        // as an ordinary click.
        ad->resetUnconfirmedClick();
        GADPostNotification(kGADAdUnconfirmedClickCancelDid, ad);
    }

    // Only the environment is moved out of the click; its asset name is still read below. The "ad"
    // and "click" entries are added afterwards, so they replace entries of the same name in the
    // environment.
    Value::Dictionary parameters = std::move(click->environment);
    if (!adConfiguration_.empty()) parameters["ad"] = Value(adConfiguration_);
    parameters["click"] = Value(GADNativeClickDictionary(*ad, click->assetName, clickType, platform::Clock::current().now()));
    nativeAdContext_->handleClick(parameters);
}

void GADNativeAdClickAndImpressionMonitor::handleImpression(const GADNotification& notification) {
    auto ad = nativeAd_.lock();
    if (!ad) return;
    Value::Dictionary parameters;
    // An environment sent with the notice is used as it is; the ad's view signals are gathered
    // only when there is none.
    if (const Value* environment =
            GADObjectForKeyOfClass(&notification.userInfo.dictionary(), "environment", Value::Type::Dictionary)) {
        parameters = *environment->asDictionary();
    } else {
        parameters = GADNativeAdViewSignalsForNativeAd(ad);
    }
    if (!adConfiguration_.empty()) parameters["ad"] = Value(adConfiguration_);
    if (GADSettings::sharedInstance()->boolForKey("native_view_signals_enabled")) {
        // Only an ad shown in a registered view has a view to describe.
        std::string viewSignals;
        // The entry is added only if a value was written, so the script gets no empty
        // "view_signals".
        if (GADTouchSignals::sharedInstance().writeViewValue(viewSignals,
                                                             GADNativeAdViewTracker::sharedInstance()->adViewForNativeAd(ad))) {
            parameters["view_signals"] = Value(std::move(viewSignals));
        }
    }
    nativeAdContext_->handleImpression(parameters);
}

void GADNativeAdClickAndImpressionMonitor::handleClickRecordedAction(const GADNotification& notification) {
    auto ad = nativeAd_.lock();
    if (!ad) return;
    // Posted when the script reports the click as recorded, which is separate from the tap that
    // handleClick() passed on. A true "sccg" adds the swipe notice after the click notice.
    GADPostNotification(kGADAdClickRecordDid, ad);
    if (GADBoolForKey(parametersOf(notification), "sccg")) GADPostNotification(kGADAdSwipeGestureRecordDid, ad);
}

void GADNativeAdClickAndImpressionMonitor::handleImpressionRecordedAction() {
    if (auto ad = nativeAd_.lock()) GADPostNotification(kGADAdImpressionRecordDid, ad);
}

void GADNativeAdClickAndImpressionMonitor::handleUnconfirmedClickAction(const GADNotification& notification) {
    auto ad = nativeAd_.lock();
    if (!ad) return;
    const GADNativeUnconfirmedClick click = GADNativeUnconfirmedClickFromParameters(parametersOf(notification));
    // The ad's state is set before the notice is posted, so an observer that reads the ad in
    // response finds this click's time and identifier. From here on handleClick() treats taps on
    // views as confirming or cancelling.
    ad->setClickConfirmationRequired(true);
    ad->setUnconfirmedClickTimestamp(click.timestampSeconds);
    ad->setUnconfirmedClickIdentifier(click.identifier);
    // The asset is named in the notice only when the script gave one; otherwise the notice carries
    // no user info.
    if (click.assetID) {
        GADPostNotification(kGADAdUnconfirmedClickReceiveDid, ad, Value::Dictionary{{"asset_id", Value(*click.assetID)}});
    } else {
        GADPostNotification(kGADAdUnconfirmedClickReceiveDid, ad);
    }
}

void GADNativeAdClickAndImpressionMonitor::handleImpressionFlowControl(const GADNotification& notification) {
    // The script's user info is passed on unchanged, so observers of the ad need not know the
    // script context.
    if (auto ad = nativeAd_.lock()) GADPostNotification(kGADNativeAdImpressionFlowControlDid, ad, notification.userInfo);
}

void GADNativeAdClickAndImpressionMonitor::handleConfirmationClick(double timeInterval) {
    auto ad = nativeAd_.lock();
    // A confirmation with no click waiting for it is ignored, so a stray notice sends nothing to
    // the script.
    if (!ad || !ad->clickConfirmationRequired()) return;
    Value::Dictionary parameters;
    if (auto identifier = ad->unconfirmedClickIdentifier()) parameters["id"] = Value(*identifier);
    // Seconds become milliseconds: 1.5 is sent as 1500. Zero or less counts as unknown, and the
    // key is left out.
    if (timeInterval > 0) parameters["time_interval"] = Value(timeInterval * 1000.0);
    nativeAdContext_->handleOnePointFiveClick(parameters);
    // The reset comes last because the identifier, and possibly the interval, were read from the
    // ad's pending click.
    ad->resetUnconfirmedClick();
}
