#pragma once
// Client-side request building: computes on the device what the ad request for a signal
// dictionary would be (URL, POST body, content type, compression, cookies), following the
// server's rules, so that it can be compared with the request the SDK Core builds. Runs only
// when sampled ("csrb_l_r"); its output or error travels to the SDK Core under "csrb_output" and
// never changes the real request.
//
// A run is asynchronous: it waits (at most "csrb_to" seconds) for pattern-matching rules, then
// builds on a global queue; a throttled ad unit fails after its delay. The completion runs
// exactly once, on a global queue (or wherever the SDK Core's patch answers).

#include <functional>
#include <optional>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

using GADClientSideRequestCompletion =
    std::function<void(std::optional<platform::Value::Dictionary> output, std::optional<platform::Error> error)>;

void GADRunClientSideRequestBuilding(platform::Value::Dictionary signals, bool addParameters,
                                     GADClientSideRequestCompletion completion);

// The "l_signals" map: "a3p", "nao", compact network and screen signals, slot and size
// parameters, quality signals and the configuration's PPS parameters.
platform::Value::Dictionary GADClientSideLocalSignals(const platform::Value::Dictionary& signals);

// Copies each entry of the "parent_signals" map that the signals lack.
void GADMergeParentSignals(platform::Value::Dictionary& signals);

// True while the event logger is on, for a share "csrb_l_r" of calls.
bool GADShouldSampleCSRBLog();

// What the server request does before asking the SDK Core for its ad dictionary: when sampled,
// runs client-side request building (parameters added) on the arguments and stores its output,
// or {"error": description}, under "csrb_output". `continuation` receives the arguments, once.
void GADAttachClientSideRequestBuildingOutput(platform::Value::Dictionary arguments,
                                              std::function<void(platform::Value::Dictionary arguments)> continuation);
