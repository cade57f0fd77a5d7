#pragma once
// The older adapter protocol: a class declaring "GADMAdNetworkAdapter" whose instance, once made
// by the registry, is given its connector and asked for one ad; it reports through the
// connector. Class methods: "adapterVersion" (std::string()), "networkExtrasClass"
// (std::string()) and, optionally, "mainAdapterClass" (std::string(): the class that really
// serves the format). Optional instance methods are capabilities, as in GADMediationAds.h.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/formats/banner/GADAdSize.h"
#include "ads/request/signals/GADMediationAdapterProtocols.h"

namespace platform {
class UIViewController;
}

class GADAdLoaderOptions;
class GADMAdNetworkConnector;

inline constexpr const char* kGADMainAdapterClassSelector = "mainAdapterClass";
inline constexpr const char* kGADGetBannerSelector = "getBannerWithSize:";
inline constexpr const char* kGADGetInterstitialSelector = "getInterstitial";
inline constexpr const char* kGADGetNativeAdSelector = "getNativeAdWithAdTypes:options:";
// Signature of "adapterVersion", "networkExtrasClass" and "mainAdapterClass".
using GADMAdNetworkAdapterClassName = std::string();

class GADMAdNetworkAdapter {
public:
    virtual ~GADMAdNetworkAdapter() = default;

    // Called once, right after the registry made the instance; the connector is held weakly.
    virtual void initWithGADMAdNetworkConnector(const std::shared_ptr<GADMAdNetworkConnector>& connector) = 0;
    virtual void getBannerWithSize(const GADAdSize& adSize) = 0;
    virtual void getInterstitial() = 0;
    virtual void presentInterstitialFromRootViewController(
        const std::shared_ptr<platform::UIViewController>& rootViewController) = 0;
    virtual void getNativeAdWithAdTypes(const std::vector<std::string>& /*adTypes*/,
                                        const std::vector<std::shared_ptr<GADAdLoaderOptions>>& /*options*/) {}
    virtual void stopBeingDelegate() = 0;

    virtual std::optional<bool> handlesUserImpressions() const { return std::nullopt; }
    virtual std::optional<bool> handlesUserClicks() const { return std::nullopt; }
    virtual bool implementsChangeAdSize() const { return false; }
    virtual void changeAdSizeTo(const GADAdSize& /*adSize*/) {}
};
