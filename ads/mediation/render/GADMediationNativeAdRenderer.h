#pragma once
// Loads a native ad through a legacy adapter ("ThirdPartyRendererNative"): the adapter's native
// ad object becomes the SDK's native ad, with the configuration's native options. The first
// answer decides the load; anything the adapter reports after it, ad or failure, is ignored.
// Click and application-leave callbacks are not the native format's (the mediated ad reports
// its own clicks) and only log an error event.

#include <atomic>
#include <memory>

#include "ads/mediation/render/GADMediatedAdRenderer.h"

inline constexpr const char* kGADMediationNativeAdRendererClassName = "GADMediationNativeAdRenderer";

class GADMediationNativeAdRenderer : public GADMediatedAdRenderer {
public:
    static void registerClass();

    void adapterDidReceiveMediatedUnifiedNativeAd(GADMAdNetworkAdapter& adapter,
                                                  std::shared_ptr<platform::Object> nativeAd) override;
    void adapterDidFailAd(GADMAdNetworkAdapter& adapter, const std::optional<platform::Error>& error) override;
    void adapterDidGetAdClick(GADMAdNetworkAdapter& adapter) override;
    void adapterWillLeaveApplication(GADMAdNetworkAdapter& adapter) override;

protected:
    const char* formatSelector() const override;
    void requestAd(GADMAdNetworkAdapter& adapter) override;
    const char* rendererName() const override { return kGADMediationNativeAdRendererClassName; }

private:
    std::atomic<bool> adReceived_{false};
};
