/*
 * Turns each static call into one post on the notification center and keeps no state of its own.
 * The methods differ only in the name they post under; the ad is passed on as given, with no null
 * check. Nothing here orders or de-duplicates events, so two calls give two posts.
 */
#include "ads/mediation/native/GADMediatedUnifiedNativeAdNotificationSource.h"

#include "ads/core/events/GADNotificationCenter.h"
#include "ads/mediation/native/GADMediatedUnifiedNativeAd.h"
#include "ads/mediation/render/GADMediationNotifications.h"

void GADMediatedUnifiedNativeAdNotificationSource::mediatedNativeAdDidRecordImpression(
    const std::shared_ptr<GADMediatedUnifiedNativeAd>& ad) {
    // This name is not one of the kGADMediatedNative constants in the class's header, so an
    // observer registered only for those does not receive impressions.
    GADPostNotification(kGADMediationAdapterImpressionNotification, ad);
}

void GADMediatedUnifiedNativeAdNotificationSource::mediatedNativeAdDidRecordClick(
    const std::shared_ptr<GADMediatedUnifiedNativeAd>& ad) {
    GADPostNotification(kGADMediatedNativeClickDid, ad);
}

void GADMediatedUnifiedNativeAdNotificationSource::mediatedNativeAdWillPresentScreen(
    const std::shared_ptr<GADMediatedUnifiedNativeAd>& ad) {
    GADPostNotification(kGADMediatedNativePresentWill, ad);
}

void GADMediatedUnifiedNativeAdNotificationSource::mediatedNativeAdWillDismissScreen(
    const std::shared_ptr<GADMediatedUnifiedNativeAd>& ad) {
    GADPostNotification(kGADMediatedNativeDismissWill, ad);
}

void GADMediatedUnifiedNativeAdNotificationSource::mediatedNativeAdDidDismissScreen(
    const std::shared_ptr<GADMediatedUnifiedNativeAd>& ad) {
    // The earlier "will dismiss" post is not implied by this one: an adapter has to make both
    // calls for observers to see both stages.
    GADPostNotification(kGADMediatedNativeDismissDid, ad);
}

void GADMediatedUnifiedNativeAdNotificationSource::mediatedNativeAdDidPlayVideo(
    const std::shared_ptr<GADMediatedUnifiedNativeAd>& ad) {
    GADPostNotification(kGADMediatedNativePlayVideoDid, ad);
}

void GADMediatedUnifiedNativeAdNotificationSource::mediatedNativeAdDidPauseVideo(
    const std::shared_ptr<GADMediatedUnifiedNativeAd>& ad) {
    GADPostNotification(kGADMediatedNativePauseVideoDid, ad);
}

void GADMediatedUnifiedNativeAdNotificationSource::mediatedNativeAdDidEndVideoPlayback(
    const std::shared_ptr<GADMediatedUnifiedNativeAd>& ad) {
    GADPostNotification(kGADMediatedNativeEndVideoDid, ad);
}
