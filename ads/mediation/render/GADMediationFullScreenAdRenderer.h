#pragma once
// Loads interstitial, rewarded, rewarded-interstitial and app-open ads through new-protocol
// adapters. Each render asks the adapter for the mediated ad, wraps it in a full-screen content
// whose ad controller is the renderer, and presents the mediated ad when the application
// presents the content. The adapter's reports come back here (the renderer is its event
// delegate) and become notifications on the content.
//
// Four renderer classes share this one flow and differ in the constants of their kind:
//  - "GADRTBMediationInterstitialAdRenderer", "GADRTBMediationRewardBasedVideoAdRenderer" and
//    "GADMediationAppOpenAdRenderer" leave the impression to GADRTBFullScreenImpressionMonitor
//    and announce each present to it; a click counts once.
//  - "GADMediationRewardedAdRenderer" (rewarded and, with "ad_type" "rewarded_interstitial",
//    rewarded interstitial) records the impression when the adapter presents, counts every click
//    and posts its presentation and reward events on the main thread.
// An adapter that answers with neither ad nor error failed; presenting an ad whose mediated ad is
// gone fails with a presentation failure, so the full-screen ad never waits for a presentation
// that cannot come.

#include <memory>
#include <mutex>
#include <string>

#include "ads/formats/fullscreen/GADPresenting.h"
#include "ads/mediation/registry/GADAdFormat.h"
#include "ads/mediation/render/GADRTBMediationRenderer.h"

class GADFullScreenAdContent;
class GADMediationAdapter;
class GADMediationFullScreenAd;
class GADMediationAdConfiguration;

inline constexpr const char* kGADRTBMediationInterstitialAdRendererClassName = "GADRTBMediationInterstitialAdRenderer";
inline constexpr const char* kGADRTBMediationRewardBasedVideoAdRendererClassName =
    "GADRTBMediationRewardBasedVideoAdRenderer";
inline constexpr const char* kGADMediationAppOpenAdRendererClassName = "GADMediationAppOpenAdRenderer";
inline constexpr const char* kGADMediationRewardedAdRendererClassName = "GADMediationRewardedAdRenderer";

enum class GADMediationFullScreenKind { Interstitial, RewardBasedVideo, AppOpen, Rewarded };

class GADMediationFullScreenAdRenderer : public GADRTBMediationRenderer,
                                         public GADMediationInterstitialAdEventDelegate,
                                         public GADMediationAppOpenAdEventDelegate,
                                         public GADMediationRewardedAdEventDelegate,
                                         public GADAdPresenting {
public:
    // Registers the four renderer classes.
    static void registerClasses();

    explicit GADMediationFullScreenAdRenderer(GADMediationFullScreenKind kind) : kind_(kind) {}

    void renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>& transaction,
                                     const platform::Value::Dictionary& adConfiguration,
                                     GADRenderCompletion completionHandler) override;

    // GADAdPresenting, main thread.
    bool canPresentFromViewController(const std::shared_ptr<platform::UIViewController>& viewController,
                                      platform::Error* error) override;
    void present() override;

    void reportClick() override;
    void willPresentFullScreenView() override;
    void didFailToPresentWithError(const platform::Error& error) override;
    void didRewardUser() override;
    void didStartVideo() override;
    void didEndVideo() override;

    std::shared_ptr<GADMediationAdConfiguration> mediationConfiguration() const;
    // The presenter's top view controller (what an adapter presents from).
    std::shared_ptr<platform::UIViewController> viewControllerForPresentingModalView() const;

private:
    void loadWithAdapterClass(const std::optional<std::string>& adapterClass,
                              const std::optional<platform::Error>& lookupError);
    // The adapter's load completion, holding the renderer weakly.
    template <typename Ad, typename Delegate>
    std::function<std::shared_ptr<Delegate>(std::shared_ptr<Ad>, std::optional<platform::Error>)> loadCompletion();
    void callAdapter(const std::shared_ptr<GADMediationAdapter>& adapter);
    // True when the render now has a content.
    bool adapterCompletedLoad(const std::shared_ptr<GADMediationAdapter>& adapter,
                              const std::shared_ptr<GADMediationFullScreenAd>& mediatedAd,
                              const std::optional<platform::Error>& error);
    void addMonitors(const std::shared_ptr<GADFullScreenAdContent>& content);
    void postRewardEvent(const char* name);
    std::shared_ptr<GADFullScreenAdContent> content() const;
    bool rewardedInterstitial() const;

    const GADMediationFullScreenKind kind_;
    mutable std::mutex lock_;
    std::shared_ptr<GADMediationAdapter> loadingAdapter_;
    std::weak_ptr<GADMediationFullScreenAd> mediatedAd_;
    std::shared_ptr<GADMediationAdConfiguration> mediationConfiguration_;
    GADAdRenderingMetadata metadata_;
};
