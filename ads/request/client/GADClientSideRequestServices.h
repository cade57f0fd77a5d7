#pragma once
// What client-side request building takes from components outside the request builder: the
// server's pattern-matching and preprocessing rules, the ad slot and size parameters, and the
// SDK Core page that may patch the output. The SDK's wiring installs them once at start; a
// service left empty behaves as with the built-in settings (no rules, no slot parameters) or as
// an SDK Core that cannot be had.

#include <functional>
#include <optional>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class GADAdRequest;

struct GADClientSideRequestServices {
    using Patched = std::function<void(std::optional<platform::Value::Dictionary> output, std::optional<platform::Error> error)>;

    // True when the rule cache already holds pattern-matching rules.
    std::function<bool()> hasPatternMatchingRules;
    // The preprocessing rules' output for the signals ("p_signals").
    std::function<platform::Value::Dictionary(const platform::Value::Dictionary& signals)> applyPreprocessingRules;
    // Applies every pattern-matching rule whose condition holds to the request.
    std::function<void(GADAdRequest& request, const platform::Value::Dictionary& signals)> applyPatternMatchingRules;
    // "p_sz", "banner_format", "adk", "format", "sz", "sra_urls" of the signals.
    std::function<platform::Value::Dictionary(const platform::Value::Dictionary& signals)> adSlotSizeParameters;
    // True when an SDK Core page is loaded.
    std::function<bool()> hasSDKCoreContext;
    // Gets the SDK Core page (loading it when needed) and has it patch the output; `patched` runs
    // once with its answer, or with an error when no page could be had.
    std::function<void(const platform::Value::Dictionary& output, Patched patched)> patchOutput;
};

void GADSetClientSideRequestServices(GADClientSideRequestServices services);
GADClientSideRequestServices GADClientSideRequestServicesInUse();
