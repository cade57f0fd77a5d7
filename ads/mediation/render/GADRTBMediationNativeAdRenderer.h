#pragma once
// Loads a native ad through a new-protocol adapter ("RtbRendererNative", or the unified native
// picker) and turns the adapter's native ad object into the SDK's native ad, with the monitors
// that track its views, impressions and clicks. The adapter's later reports arrive here as its
// event delegate and are posted with the adapter's ad object as sender, for the mediated-native
// monitor of the loaded ad to act on.
//
// Contract:
//  - The render completion is answered once: an adapter that answers again gets no delegate.
//  - The loaded ad owns the renderer, the adapter and the adapter's ad; the renderer holds both
//    ads weakly, so reports that arrive after the ad is gone post nothing.
//  - Reports post on the adapter's calling thread.

#include <memory>
#include <mutex>

#include "ads/mediation/protocols/GADMediationAdEventDelegate.h"
#include "ads/request/render/GADAdRendering.h"

class GADInternalNativeAd;
class GADMediationAdapter;
class GADMediationNativeAd;
class GADMediationNativeAdConfiguration;
class GADNativeRenderCompletion;

inline constexpr const char* kGADRTBMediationNativeAdRendererClassName = "GADRTBMediationNativeAdRenderer";

class GADRTBMediationNativeAdRenderer : public GADAdRendering, public GADMediationNativeAdEventDelegate {
public:
    static void registerClass();

    // Returns at once; the adapter is made and asked on the main queue.
    void renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>& transaction,
                                     const platform::Value::Dictionary& adConfiguration,
                                     GADRenderCompletion completionHandler) override;

    // Builds the loaded ad from the adapter's ad and completes with it; the renderer as the ad's
    // event delegate, or null when the adapter's ad is no mediated unified native ad.
    std::shared_ptr<GADMediationNativeAdEventDelegate> adEventDelegateForNativeAd(
        const std::shared_ptr<GADMediationNativeAd>& mediatedAd, const std::shared_ptr<GADMediationAdapter>& adapter,
        const platform::Value::Dictionary& adConfiguration, const std::shared_ptr<const GADServerTransaction>& transaction,
        const std::shared_ptr<GADNativeRenderCompletion>& completionHandler);

    void reportImpression() override;
    void reportClick() override;
    void willPresentFullScreenView() override;
    // Reported as a dismissal; the error is not passed on.
    void didFailToPresentWithError(const platform::Error& error) override;
    void willDismissFullScreenView() override;
    void didDismissFullScreenView() override;
    void didPlayVideo() override;
    void didPauseVideo() override;
    void didEndVideo() override;
    void didMuteVideo() override;
    void didUnmuteVideo() override;

    std::shared_ptr<GADMediationNativeAdConfiguration> mediationConfiguration() const;
    std::shared_ptr<GADInternalNativeAd> internalNativeAd() const;

private:
    void loadWithAdapterClass(const std::shared_ptr<const GADServerTransaction>& transaction,
                              const platform::Value::Dictionary& adConfiguration,
                              const std::shared_ptr<GADNativeRenderCompletion>& completionHandler,
                              const std::optional<std::string>& adapterClass,
                              const std::optional<platform::Error>& lookupError);
    void post(const char* name);

    mutable std::mutex lock_;
    std::shared_ptr<GADMediationAdapter> loadingAdapter_;
    std::weak_ptr<platform::Object> mediatedAd_;
    std::weak_ptr<GADInternalNativeAd> internalNativeAd_;
    std::shared_ptr<GADMediationNativeAdConfiguration> mediationConfiguration_;
    GADAdRenderingMetadata metadata_;
};
