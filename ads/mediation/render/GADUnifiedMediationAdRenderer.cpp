/*
 * Forwards a render request to a renderer picked by class name at run time. Each format has a
 * constant table of adapter requirements and renderer names; the choice function reduces the ad
 * configuration and that table to one name, and the render call creates the class from the
 * registry and passes the request on. The only state that changes is the picked renderer, kept
 * under a lock.
 */
#include "ads/mediation/render/GADUnifiedMediationAdRenderer.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/mediation/protocols/GADCustomEventBanner.h"
#include "ads/mediation/protocols/GADCustomEventInterstitial.h"
#include "ads/mediation/protocols/GADCustomEventNativeAd.h"
#include "ads/mediation/protocols/GADMAdNetworkAdapter.h"
#include "ads/mediation/protocols/GADMediationAdapter.h"
#include "platform/foundation/ClassRegistry.h"

// The function-local static is built once, even with concurrent callers, and lives until the
// process exits, which the pickers need because they keep a reference to it. The table is filled
// by position: the last four fields are plain strings, so swapping two of them would still compile
// and pick the wrong renderer.
const GADUnifiedMediationChoices& GADUnifiedMediationBannerChoices() {
    static const GADUnifiedMediationChoices choices{
        {kGADMAdNetworkAdapterProtocol, kGADGetBannerSelector},
        {kGADMediationAdapterProtocol, kGADLoadBannerSelector},
        kGADCustomEventBannerProtocol,
        "GADCustomEventBannerAdRenderer",
        "GADRTBMediationBannerAdRenderer",
        "GADMediationBannerAdRenderer",
    };
    return choices;
}

// Both adapter protocols are the same in the three tables; the selectors, the custom event
// protocol and the renderer names tell the formats apart.
const GADUnifiedMediationChoices& GADUnifiedMediationInterstitialChoices() {
    static const GADUnifiedMediationChoices choices{
        {kGADMAdNetworkAdapterProtocol, kGADGetInterstitialSelector},
        {kGADMediationAdapterProtocol, kGADLoadInterstitialSelector},
        kGADCustomEventInterstitialProtocol,
        "GADCustomEventInterstitialAdRenderer",
        "GADRTBMediationInterstitialAdRenderer",
        "GADMediationInterstitialAdRenderer",
    };
    return choices;
}

const GADUnifiedMediationChoices& GADUnifiedMediationNativeChoices() {
    static const GADUnifiedMediationChoices choices{
        {kGADMAdNetworkAdapterProtocol, kGADGetNativeAdSelector},
        {kGADMediationAdapterProtocol, kGADLoadNativeSelector},
        kGADCustomEventNativeAdProtocol,
        "GADCustomEventNativeAdRenderer",
        "GADRTBMediationNativeAdRenderer",
        "GADMediationNativeAdRenderer",
    };
    return choices;
}

// With both adapter classes present and neither flag set, the result is the legacy renderer;
// setting prefer_new_protocol changes it to the new one. If only the legacy class exists, that
// flag has no effect.
std::string GADUnifiedMediationRendererChoice(const GADUnifiedMediationChoices& choices,
                                              const platform::Value::Dictionary& adConfiguration) {
    const bool hasLegacyClass = GADAdapterClassForConfiguration(adConfiguration, nullptr, choices.legacy).has_value();
    const bool hasNewClass = GADAdapterClassForConfiguration(adConfiguration, nullptr, choices.newProtocol).has_value();
    const bool hasCustomEventClass =
        GADCustomEventClassFromDictionary(adConfiguration, choices.customEventProtocol, nullptr).has_value();
    const bool preferNew = GADBoolForKey(&adConfiguration, "prefer_new_protocol");
    const bool customEventResponse = GADBoolForKey(&adConfiguration, "custom_event_response");
    if (hasCustomEventClass && customEventResponse) return choices.customEventRenderer;
    if (hasNewClass && preferNew) return choices.newProtocolRenderer;
    // A custom-event response gets here only when its class is missing, and then goes to the new
    // protocol even if a legacy class exists.
    if (!hasLegacyClass || customEventResponse) return choices.newProtocolRenderer;
    return choices.legacyRenderer;
}

void GADUnifiedMediationAdRenderer::registerClasses() {
    auto& registry = platform::ClassRegistry::shared();
    registry.registerClass<GADUnifiedMediationBannerAdRenderer>(kGADUnifiedMediationBannerAdRendererClassName);
    registry.registerClass<GADUnifiedMediationInterstitialAdRenderer>(
        kGADUnifiedMediationInterstitialAdRendererClassName);
    registry.registerClass<GADUnifiedMediationNativeAdRenderer>(kGADUnifiedMediationNativeAdRendererClassName);
}

void GADUnifiedMediationAdRenderer::renderWithServerTransaction(
    const std::shared_ptr<const GADServerTransaction>& transaction, const platform::Value::Dictionary& adConfiguration,
    GADRenderCompletion completionHandler) {
    const std::string className = GADUnifiedMediationRendererChoice(choices_, adConfiguration);
    // The cast gives null for a created object that is no GADAdRendering, so that case ends in the
    // same error as a missing class.
    auto renderer = std::dynamic_pointer_cast<GADAdRendering>(platform::ClassRegistry::shared().create(className));
    {
        // Stored before the render starts, so the renderer outlives this call while its load is
        // pending. A second render replaces it, and a failed pick stores null.
        std::lock_guard guard(lock_);
        secondaryRenderer_ = renderer;
    }
    if (!renderer) {
        // A picked renderer this process lacks would leave the render unanswered until its time-out.
        completionHandler(std::nullopt, GADErrors{GADErrorWithCode(8)}, GADAdRenderingMetadata{});
        return;
    }
    // Runs outside the lock, so a completion that is answered at once can call secondaryRenderer()
    // without deadlock.
    renderer->renderWithServerTransaction(transaction, adConfiguration, std::move(completionHandler));
}

std::shared_ptr<GADAdRendering> GADUnifiedMediationAdRenderer::secondaryRenderer() const {
    std::lock_guard guard(lock_);
    return secondaryRenderer_;
}
