#pragma once
// What a consent information update tells the service about the application and the device,
// and the HTTPS request that carries it. Reads the main bundle, the device, the main screen and
// the user defaults: call on the main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "consent/UMPDebugSettings.h"
#include "consent/UMPRequestParameters.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLRequest.h"

inline constexpr const char* UMPSDKVersion = "2.7.0";
inline constexpr const char* UMPConsentServicePath = "/a/consent";
inline constexpr double UMPConsentRequestTimeout = 10;

// UMPApplicationIdentifier, else GADApplicationIdentifier, of the main bundle (strings only).
std::optional<std::string> UMPApplicationIdentifierFromBundle();

// The tracking code sent to the service and the form: 100 when tracking permission cannot be
// asked (system older than 14, no usage description, no tracking manager), else the tracking
// authorization status plus 1.
int64_t UMPTrackingCode();

// The display name: CFBundleDisplayName, else CFBundleName (localized first), else "".
std::string UMPDisplayName();

// A version text normalised to three numbers ("1" -> "1.0.0", "2.x.-3" -> "2.0.0").
std::string UMPNormalizedVersion(const std::string& version);

// Debug mode: on when the identifier for vendor is one of the settings' test devices.
bool UMPDebugModeEnabled(const std::shared_ptr<UMPDebugSettings>& settings);

// The `debug_params` codes of a geography: [code, 4] for geographies 1 to 4, else [4].
std::vector<int64_t> UMPDebugParams(UMPDebugGeography geography);

// The signals object. Error 2 when the bundle names no application identifier.
// `storedInfos` holds the forwarded user-defaults values.
platform::Result<platform::Value> UMPRequestSignals(const std::shared_ptr<UMPRequestParameters>& parameters,
                                                    platform::Value::Dictionary storedInfos);

// The POST to the consent service. Error 1 "Invalid JSON request signals." when the signals are
// not a JSON object of JSON values; error 1 when the bundle names no usable service host.
platform::Result<platform::URLRequest> UMPInfoUpdateRequest(const platform::Value& signals);

// True when `value` is JSON all the way down (no data, dates or non-finite numbers).
bool UMPIsValidJSONObject(const platform::Value& value);
