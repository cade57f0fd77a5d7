#pragma once
// What an ad loader's native delegate and a native ad's delegate heard, for end-to-end tests.

#include <memory>
#include <string>
#include <vector>

#include "ads/native/ad/GADNativeAd.h"
#include "ads/native/ad/GADNativeAdDelegate.h"
#include "ads/request/loader/GADAdLoaderDelegate.h"

namespace adstest {

class NativeLoaderRecorder : public GADNativeAdLoaderDelegate {
public:
    void adLoaderDidReceiveNativeAd(GADAdLoader&, std::shared_ptr<GADNativeAd> ad) override { ads.push_back(ad); }
    void adLoaderDidFailToReceiveAdWithError(GADAdLoader&, const platform::Error& error) override {
        errors.push_back(error.localizedDescription());
    }
    bool respondsToDidFinishLoading() const override { return true; }
    void adLoaderDidFinishLoading(GADAdLoader&) override { ++finishes; }

    std::vector<std::shared_ptr<GADNativeAd>> ads;
    std::vector<std::string> errors;
    int finishes = 0;
};

// "click" and "impression", in the order heard.
class NativeAdRecorder : public GADNativeAdDelegate {
public:
    bool respondsTo(GADNativeAdCallback) const override { return true; }
    void nativeAdDidRecordClick(GADNativeAd&) override { heard.push_back("click"); }
    void nativeAdDidRecordImpression(GADNativeAd&) override { heard.push_back("impression"); }
    std::vector<std::string> heard;
};

}  // namespace adstest
