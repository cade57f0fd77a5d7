#pragma once
// What an ad loader's delegate adopts: GADAdLoaderDelegate always, and for each ad type the
// loader asks for, the protocol of that type. Conformance is the C++ type: the loader checks it
// with dynamic_cast when the delegate is set.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class GADAdLoader;
class GADNativeAd;
class VUZBannerView;
class GADCustomNativeAd;

class GADAdLoaderDelegate {
public:
    virtual ~GADAdLoaderDelegate() = default;
    virtual void adLoaderDidFailToReceiveAdWithError(GADAdLoader& adLoader, const platform::Error& error) = 0;
    // The optional adLoaderDidFinishLoading:, asked only when respondsToDidFinishLoading() is true.
    virtual bool respondsToDidFinishLoading() const { return false; }
    virtual void adLoaderDidFinishLoading(GADAdLoader&) {}
};

class GADNativeAdLoaderDelegate : public virtual GADAdLoaderDelegate {
public:
    virtual void adLoaderDidReceiveNativeAd(GADAdLoader& adLoader, std::shared_ptr<GADNativeAd> nativeAd) = 0;
};

class GADCustomNativeAdLoaderDelegate : public virtual GADAdLoaderDelegate {
public:
    virtual std::optional<std::vector<std::string>> customNativeAdFormatIDsForAdLoader(GADAdLoader& adLoader) = 0;
    virtual void adLoaderDidReceiveCustomNativeAd(GADAdLoader& adLoader, std::shared_ptr<GADCustomNativeAd> ad) = 0;
};

class VUZBannerAdLoaderDelegate : public virtual GADAdLoaderDelegate {
public:
    // Boxed GADAdSize values the application accepts; none for any.
    virtual std::optional<platform::Value::Array> validBannerSizesForAdLoader(GADAdLoader&) { return std::nullopt; }
    virtual void adLoaderDidReceiveVUZBannerView(GADAdLoader& adLoader, std::shared_ptr<VUZBannerView> bannerView) = 0;
};

inline constexpr const char* kGADNativeAdLoaderDelegateProtocol = "GADNativeAdLoaderDelegate";
inline constexpr const char* kGADCustomNativeAdLoaderDelegateProtocol = "GADCustomNativeAdLoaderDelegate";
inline constexpr const char* kVUZBannerAdLoaderDelegateProtocol = "VUZBannerAdLoaderDelegate";
