#pragma once
// Renders a native custom event ("CustomEventRendererNative"): the custom event's native ad
// object becomes the SDK's native ad. The first answer decides the load; anything the custom
// event reports after it, ad or failure, is ignored.

#include <atomic>
#include <memory>

#include "ads/mediation/protocols/GADCustomEventNativeAd.h"
#include "ads/mediation/render/GADCustomEventAdRenderer.h"

inline constexpr const char* kGADCustomEventNativeAdRendererClassName = "GADCustomEventNativeAdRenderer";

class GADCustomEventNativeAdRenderer : public GADCustomEventAdRenderer, public GADCustomEventNativeAdDelegate {
public:
    static void registerClass();

    void customEventNativeAdDidReceiveMediatedUnifiedNativeAd(GADCustomEventNativeAd& customEvent,
                                                             std::shared_ptr<platform::Object> nativeAd) override;
    void customEventNativeAdDidFailToLoadWithError(GADCustomEventNativeAd& customEvent,
                                                   const std::optional<platform::Error>& error) override;

protected:
    const char* protocolName() const override { return kGADCustomEventNativeAdProtocol; }
    const char* deprecationFormat() const override;
    bool requestAd(const std::string& className, const std::optional<std::string>& parameter,
                   const std::optional<std::string>& label, std::shared_ptr<const GADCustomEventRequest> request) override;

private:
    void completeOnce(std::optional<GADAds> ads, std::optional<GADErrors> errors);

    std::shared_ptr<GADCustomEventNativeAd> customEvent_;
    std::atomic<bool> adReceived_{false};
    std::atomic<bool> adLoadCompleted_{false};
};
