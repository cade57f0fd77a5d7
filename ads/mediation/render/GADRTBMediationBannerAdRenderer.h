#pragma once
// Loads a banner through a new-protocol adapter ("RtbRendererBanner") and shows the adapter's
// view inside the SDK's own container, sized and measured as any banner. The adapter's later
// reports arrive here as its event delegate; opening a full-screen view from the banner counts
// as its click. One renderer serves one render; it answers each time the adapter answers.

#include <memory>
#include <mutex>

#include "ads/mediation/render/GADRTBMediationRenderer.h"

class GADMediationAdapter;
class GADMediationBannerAd;
class GADMediationBannerAdConfiguration;

inline constexpr const char* kGADRTBMediationBannerAdRendererClassName = "GADRTBMediationBannerAdRenderer";

class GADRTBMediationBannerAdRenderer : public GADRTBMediationRenderer, public GADMediationBannerAdEventDelegate {
public:
    static void registerClass();

    // Returns at once; the adapter is made and asked on the main queue.
    void renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>& transaction,
                                     const platform::Value::Dictionary& adConfiguration,
                                     GADRenderCompletion completionHandler) override;
    void willPresentFullScreenView() override;

    std::shared_ptr<GADMediationBannerAdConfiguration> mediationConfiguration() const;

private:
    void loadWithAdapterClass(const std::optional<std::string>& adapterClass, const std::optional<platform::Error>& lookupError);
    void adapterCompletedLoad(const std::shared_ptr<GADMediationAdapter>& adapter,
                              const std::shared_ptr<GADMediationBannerAd>& mediatedAd,
                              const std::optional<platform::Error>& error);

    mutable std::mutex lock_;
    std::shared_ptr<GADMediationAdapter> loadingAdapter_;
    std::shared_ptr<GADMediationBannerAdConfiguration> mediationConfiguration_;
    GADAdRenderingMetadata metadata_;
};
