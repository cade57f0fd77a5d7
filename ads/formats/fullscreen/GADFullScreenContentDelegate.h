#pragma once
// What a full-screen ad tells its delegates. The engine tells its public wrapper, and the wrapper
// tells the application, each passing itself as the ad.

#include <optional>
#include <string>

#include "platform/foundation/Error.h"

class GADFullScreenPresentingAd {
public:
    virtual ~GADFullScreenPresentingAd() = default;
};

// Every message is optional; the defaults do nothing.
class GADFullScreenContentDelegate {
public:
    virtual ~GADFullScreenContentDelegate() = default;
    virtual void adWillPresentFullScreenContent(GADFullScreenPresentingAd&) {}
    virtual void adWillDismissFullScreenContent(GADFullScreenPresentingAd&) {}
    virtual void adDidDismissFullScreenContent(GADFullScreenPresentingAd&) {}
    virtual void didFailToPresentFullScreenContentWithError(GADFullScreenPresentingAd&, const platform::Error&) {}
    virtual void adDidRecordImpression(GADFullScreenPresentingAd&) {}
    virtual void adDidRecordClick(GADFullScreenPresentingAd&) {}
    // Unsupported: a delegate that still implements it answers true here and is told so once per
    // presentation in the console; the method itself is never called.
    virtual bool implementsAdDidPresentFullScreenContent() const { return false; }
};

class GADFullScreenAppEventDelegate {
public:
    virtual ~GADFullScreenAppEventDelegate() = default;
    virtual void didReceiveAppEvent(GADFullScreenPresentingAd& ad, const std::optional<std::string>& name,
                                    const std::optional<std::string>& info) = 0;
};

class GADFullScreenAdMetadataDelegate {
public:
    virtual ~GADFullScreenAdMetadataDelegate() = default;
    virtual void adMetadataDidChange(GADFullScreenPresentingAd& ad) = 0;
};

