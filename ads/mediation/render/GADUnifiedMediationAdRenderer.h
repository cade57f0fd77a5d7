#pragma once
// The unified mediation renderers: they do not render themselves but pick, by the adapter
// classes the process has and two flags of the ad configuration, one of three renderers
// (custom event, new adapter protocol, legacy adapter protocol), and hand it the whole render
// request. The picked renderer answers the completion exactly as if it had been asked directly;
// the picker keeps the last one it picked (and through it the adapter) alive.
//
// Order of the pick: a custom-event response whose class exists goes to the custom event; a
// present new-protocol class that is preferred goes to the new protocol; without a legacy class,
// or for a custom-event response, the new protocol (which reports a missing adapter itself);
// only then the legacy renderer. The lookups made for the choice are silent.

#include <memory>
#include <mutex>
#include <string>

#include "ads/mediation/render/GADMediationClassLookup.h"
#include "ads/request/render/GADAdRendering.h"

inline constexpr const char* kGADUnifiedMediationBannerAdRendererClassName = "GADUnifiedMediationBannerAdRenderer";
inline constexpr const char* kGADUnifiedMediationInterstitialAdRendererClassName =
    "GADUnifiedMediationInterstitialAdRenderer";
inline constexpr const char* kGADUnifiedMediationNativeAdRendererClassName = "GADUnifiedMediationNativeAdRenderer";

// The constants that make one picker of a format.
struct GADUnifiedMediationChoices {
    GADAdapterRequirement legacy;
    GADAdapterRequirement newProtocol;
    std::string customEventProtocol;
    std::string customEventRenderer;
    std::string newProtocolRenderer;
    std::string legacyRenderer;
};

const GADUnifiedMediationChoices& GADUnifiedMediationBannerChoices();
const GADUnifiedMediationChoices& GADUnifiedMediationInterstitialChoices();
const GADUnifiedMediationChoices& GADUnifiedMediationNativeChoices();

// The renderer class name the picker chooses for the configuration.
std::string GADUnifiedMediationRendererChoice(const GADUnifiedMediationChoices& choices,
                                              const platform::Value::Dictionary& adConfiguration);

class GADUnifiedMediationAdRenderer : public GADAdRendering {
public:
    // Registers the three pickers under their names.
    static void registerClasses();

    explicit GADUnifiedMediationAdRenderer(const GADUnifiedMediationChoices& choices) : choices_(choices) {}

    void renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>& transaction,
                                     const platform::Value::Dictionary& adConfiguration,
                                     GADRenderCompletion completionHandler) override;

    std::shared_ptr<GADAdRendering> secondaryRenderer() const;

private:
    const GADUnifiedMediationChoices& choices_;
    mutable std::mutex lock_;
    std::shared_ptr<GADAdRendering> secondaryRenderer_;
};

class GADUnifiedMediationBannerAdRenderer : public GADUnifiedMediationAdRenderer {
public:
    GADUnifiedMediationBannerAdRenderer() : GADUnifiedMediationAdRenderer(GADUnifiedMediationBannerChoices()) {}
};

class GADUnifiedMediationInterstitialAdRenderer : public GADUnifiedMediationAdRenderer {
public:
    GADUnifiedMediationInterstitialAdRenderer()
        : GADUnifiedMediationAdRenderer(GADUnifiedMediationInterstitialChoices()) {}
};

class GADUnifiedMediationNativeAdRenderer : public GADUnifiedMediationAdRenderer {
public:
    GADUnifiedMediationNativeAdRenderer() : GADUnifiedMediationAdRenderer(GADUnifiedMediationNativeChoices()) {}
};
