#pragma once
// What an adapter of the new protocol reports about an ad it loaded. The SDK hands the adapter
// one event delegate per loaded ad, as the return value of the load completion; the adapter
// keeps it weakly (the loaded ad owns the delegate) and may call it from any thread.

#include <memory>

#include "platform/foundation/Error.h"

class GADMediationAdEventDelegate {
public:
    virtual ~GADMediationAdEventDelegate() = default;

    virtual void reportImpression() = 0;
    virtual void reportClick() = 0;
    virtual void willPresentFullScreenView() = 0;
    virtual void didFailToPresentWithError(const platform::Error& error) = 0;
    virtual void willDismissFullScreenView() = 0;
    virtual void didDismissFullScreenView() = 0;
};

class GADMediationBannerAdEventDelegate : public virtual GADMediationAdEventDelegate {};

class GADMediationInterstitialAdEventDelegate : public virtual GADMediationAdEventDelegate {};

class GADMediationAppOpenAdEventDelegate : public virtual GADMediationAdEventDelegate {};

// Rewarded and rewarded interstitial ads.
class GADMediationRewardedAdEventDelegate : public virtual GADMediationAdEventDelegate {
public:
    virtual void didRewardUser() = 0;
    virtual void didStartVideo() = 0;
    virtual void didEndVideo() = 0;
};

class GADMediationNativeAdEventDelegate : public virtual GADMediationAdEventDelegate {
public:
    virtual void didPlayVideo() = 0;
    virtual void didPauseVideo() = 0;
    virtual void didEndVideo() = 0;
    virtual void didMuteVideo() = 0;
    virtual void didUnmuteVideo() = 0;
};
