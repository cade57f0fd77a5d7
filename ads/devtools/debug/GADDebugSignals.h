#pragma once
// The link between this device and the ad server's debug tools: the question whether the device
// is still linked as a debug device for an ad unit, and the gate that lets the ad inspector open
// on test devices and on linked debug devices.
//
// Callable from any thread. The status completion runs on the URL session's queue.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class GADEventContext;

namespace platform {
class HTTPURLResponse;
}

using GADDebugSignalStatusCompletion = std::function<void(bool linked, std::optional<platform::Error> error)>;

// Asks "debug_signal_status_url" with the stored debug device identifier (made and stored on
// first use) and the ad unit ("" for none).
void GADFetchDebugSignalStatus(const std::optional<std::string>& adUnitID, GADDebugSignalStatusCompletion completion);
// True exactly when the answer is a JSON object whose "debug_mode" is the text "1"; internal
// error 22 for an answer that is missing, empty or not a JSON object.
bool GADHandleDebugSignalStatusResponse(const std::shared_ptr<const platform::HTTPURLResponse>& response,
                                        const std::optional<std::vector<uint8_t>>& data, platform::Error* error);

// While troubleshooting is on, pings "debug_signal_data_url" with the configuration's
// "debug_signals" (as JSON text), its "initial_ad_unit_id" and the debug device identifier;
// otherwise, or without signals, sends nothing. Fire and forget.
void GADSendDebugSignals(const platform::Value::Dictionary& adConfiguration, std::shared_ptr<GADEventContext> context);

// Test mode opens the gate; otherwise a linked debug device does, while
// "inspector_enabled_debug_menu" is on.
bool GADIsInspectorAllowedInTestMode(bool testMode);
bool GADIsInspectorAllowed();
// While the gate is open: the upper-cased gesture (none stays none) goes to the inspector on the
// main thread; the server data on the calling thread.
void GADSetInspectorGestureIfAllowed(const std::optional<std::string>& gesture);
void GADSetInspectorServerDataIfAllowed(const platform::Value::Dictionary& serverData);

// The network extras the inspector page stored, while the gate is open for `testMode` and they
// have not expired; expired ones (or an expiry that is not a number) are erased on this read.
std::optional<std::string> GADInspectorNetworkExtras(bool testMode);
