#pragma once
// The mediation entries of one ad configuration of a server answer, read once and checked: every
// entry of the wrong type reads as absent (a list of adapters keeps only its names), so renderers
// never see a value of a type they do not expect. Pure functions; any thread.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

struct GADMediationEntries {
    // "adapters": adapter class names, tried in order; members that are not text are skipped.
    std::vector<std::string> adapters;
    // "data": the network's credentials, when a dictionary.
    std::optional<platform::Value::Dictionary> data;
    // "data" / "class_name", "parameter", "label": the custom event's entries, when text.
    std::optional<std::string> customEventClassName;
    std::optional<std::string> customEventParameter;
    std::optional<std::string> customEventLabel;
    // "data" / "pubid", when text.
    std::optional<std::string> publisherID;
    // "bid_response", when text.
    std::optional<std::string> bidResponse;
    // "watermark": the decoded bytes of non-empty, strictly standard Base64 text; else none.
    std::optional<std::vector<uint8_t>> watermark;
    bool testModeEnabled = false;
    bool preferNewProtocol = false;
    bool customEventResponse = false;
    // "ad_type", when text ("rewarded_interstitial" selects the rewarded-interstitial load).
    std::optional<std::string> adType;
    // "presentation_error_timeout_ms" in seconds; 0 when absent or not a number.
    double presentationErrorTimeout = 0;
};

GADMediationEntries GADMediationEntriesFromAdConfiguration(const platform::Value::Dictionary& adConfiguration);

// The single readers the entries are made of, for callers that need one value only.
std::optional<std::string> GADMediationBidResponse(const platform::Value::Dictionary& adConfiguration);
std::optional<std::vector<uint8_t>> GADMediationWatermark(const platform::Value::Dictionary& adConfiguration);
std::optional<platform::Value::Dictionary> GADMediationCredentialData(const platform::Value::Dictionary& adConfiguration);
std::vector<std::string> GADMediationAdapterNames(const platform::Value::Dictionary& adConfiguration);
