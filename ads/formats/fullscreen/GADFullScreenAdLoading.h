#pragma once
// The load steps every public full-screen format shares: preflight, a private copy of the request
// marked with the format's ad type, the engine load, the stacking rule and the public error.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ads/formats/fullscreen/GADFullScreenAd.h"

class GADRequest;

struct GADFullScreenFormat {
    const char* adType;           // the request's one ad type
    const char* stackingSetting;  // the setting that blocks stacked presentation
    bool rewarded;                // marks the request as a rewarded ad
};

// The completion runs asynchronously on the main queue, with an engine or a public error.
void GADLoadFullScreenAd(const std::string& adUnitID, const std::shared_ptr<const GADRequest>& request,
                         const GADFullScreenFormat& format, GADFullScreenAd::LoadCompletion completionHandler);
void GADLoadFullScreenAdWithResponseString(const std::string& adResponseString, const GADFullScreenFormat& format,
                                           GADFullScreenAd::LoadCompletion completionHandler);
