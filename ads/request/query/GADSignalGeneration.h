#pragma once
// Signals for server-to-server bidding: a signal request becomes a targeting like an ad load's,
// its signals are encrypted by the SDK Core page handed over for it, and the query info is kept
// (always) so that the ad string the application's server gets back is matched to it. The
// completion runs on the main queue with the signal, or with a public error: 0 for a missing or
// format-less request, 4 on an unsupported system, else the page's error in the public domain
// (11 when it has none there).

#include <functional>
#include <memory>
#include <optional>

#include "ads/request/signals/GADGeneratedSignal.h"
#include "platform/foundation/Error.h"

class GADSignalRequest;
class GADTargeting;

using GADGenerateSignalCompletion =
    std::function<void(std::shared_ptr<GADGeneratedSignal> signal, std::optional<platform::Error> error)>;

void GADGenerateSignal(const std::shared_ptr<const GADSignalRequest>& request, GADGenerateSignalCompletion completion);

// The targeting of the request's format, with that format's own signal sources ("ins" and "as"
// for a banner's size, "vas", "tn" and "ctid" by a native request's ad-loader types, "rwa" for
// a rewarded one).
std::shared_ptr<GADTargeting> GADTargetingForAnySignalRequest(const GADSignalRequest& request);
