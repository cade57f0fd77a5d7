#pragma once
// How an adapter announces events of its own native ad: each call posts one notice on the SDK's
// bus with the adapter's ad as sender, on the calling thread. The mediated-native monitor of the
// loaded ad turns them into the ad's own events.

#include <memory>

class GADMediatedUnifiedNativeAd;

inline constexpr const char* kGADMediatedNativeClickDid = "com.zivire.mediated-native.click.did";
inline constexpr const char* kGADMediatedNativePresentWill = "com.zivire.mediated-native.present.will";
inline constexpr const char* kGADMediatedNativeDismissWill = "com.zivire.mediated-native.dismiss.will";
inline constexpr const char* kGADMediatedNativeDismissDid = "com.zivire.mediated-native.dismiss.did";
inline constexpr const char* kGADMediatedNativePlayVideoDid = "com.zivire.mediated-native.play-video.did";
inline constexpr const char* kGADMediatedNativePauseVideoDid = "com.zivire.mediated-native.pause-video.did";
inline constexpr const char* kGADMediatedNativeEndVideoDid = "com.zivire.mediated-native.end-video.did";
inline constexpr const char* kGADMediatedNativeMuteVideoDid = "com.zivire.mediated-native.mute-video.did";
inline constexpr const char* kGADMediatedNativeUnmuteVideoDid = "com.zivire.mediated-native.unmute-video.did";
inline constexpr const char* kGADMediatedNativeDidRenderInViewDid = "com.zivire.mediated-native.did-render-in-view.did";

class GADMediatedUnifiedNativeAdNotificationSource {
public:
    GADMediatedUnifiedNativeAdNotificationSource() = delete;

    static void mediatedNativeAdDidRecordImpression(const std::shared_ptr<GADMediatedUnifiedNativeAd>& ad);
    static void mediatedNativeAdDidRecordClick(const std::shared_ptr<GADMediatedUnifiedNativeAd>& ad);
    static void mediatedNativeAdWillPresentScreen(const std::shared_ptr<GADMediatedUnifiedNativeAd>& ad);
    static void mediatedNativeAdWillDismissScreen(const std::shared_ptr<GADMediatedUnifiedNativeAd>& ad);
    static void mediatedNativeAdDidDismissScreen(const std::shared_ptr<GADMediatedUnifiedNativeAd>& ad);
    static void mediatedNativeAdDidPlayVideo(const std::shared_ptr<GADMediatedUnifiedNativeAd>& ad);
    static void mediatedNativeAdDidPauseVideo(const std::shared_ptr<GADMediatedUnifiedNativeAd>& ad);
    static void mediatedNativeAdDidEndVideoPlayback(const std::shared_ptr<GADMediatedUnifiedNativeAd>& ad);
};
