/*
 * Turns the publisher's measurement calls on a display ad into notifications on the internal ad;
 * no measuring is done here. Both public calls are logged first and then turn video ads away. They
 * do not depend on each other: starting does not check that a view was set.
 */
#include "ads/native/ad/GADDisplayAdMeasurement.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/request/loader/GADAdLoader.h"
#include "platform/ui/kit/UIView.h"

bool GADDisplayAdMeasurement::isVideo() const {
    // Without an internal ad the answer is false, so the calls go on as for a display ad.
    return internalNativeAd_ && internalNativeAd_->nativeAdFeatures().mediaType() == 1;
}

void GADDisplayAdMeasurement::setView(const std::shared_ptr<platform::UIView>& view) {
    GADLogPublicAPICall("-[GADDisplayAdMeasurement setView:]", internalNativeAd_ ? internalNativeAd_->context() : nullptr);
    // The view is held weakly, so a released one compares as null, and setting null after that
    // announces nothing.
    if (isVideo() || view == view_.lock()) return;
    view_ = view;
    GADPostNotification(kGADNativeAdSetMeasurementViewDid, internalNativeAd_, platform::Value::Dictionary{},
                        GADUserInfoObjects{{"view", view}});
}

bool GADDisplayAdMeasurement::startWithError(std::optional<platform::Error>& error) {
    GADLogPublicAPICall("-[GADDisplayAdMeasurement startWithError:]",
                        internalNativeAd_ ? internalNativeAd_->context() : nullptr);
    if (isVideo()) {
        error = GADInternalErrorWithCode(GADInternalErrorGeneral, "Open measurement for video ads is handled internally by the SDK.");
        return false;
    }
    // exchange answers the previous value: false for the first caller, which goes on to post, and
    // true for later ones, which only log.
    if (sessionStarted_.exchange(true)) {
        GADLogger::sharedInstance().logFeature("", nullptr,
                                               "<Zivire> Open measurement has started for this native custom template ad already.");
        return true;
    }
    GADPostNotification(kGADNativeAdStartMeasurementDid, internalNativeAd_);
    return true;
}
