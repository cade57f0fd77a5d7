#pragma once
// The bidding side of an adapter: a class that declares the protocol "GADRTBAdapter" (which
// adopts "GADMediationAdapter") produces opaque signals for one ad request. The completion is
// called once, from any thread, with signals or an error; a call after the SDK's time-out is
// ignored.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ads/mediation/protocols/GADMediationAdapter.h"

class GADRTBRequestParameters;

inline constexpr const char* kGADRTBAdapterProtocol = "GADRTBAdapter";
inline constexpr const char* kGADCollectSignalsSelector = "collectSignalsForRequestParameters:completionHandler:";

using GADRTBSignalCompletionHandler =
    std::function<void(std::optional<std::string> signals, std::optional<platform::Error> error)>;

class GADRTBAdapter : public virtual GADMediationAdapter {
public:
    virtual void collectSignalsForRequestParameters(std::shared_ptr<const GADRTBRequestParameters> params,
                                                    GADRTBSignalCompletionHandler completionHandler) = 0;
};
