#pragma once
// Loads a test ad of any format for any ad unit on behalf of the ad inspector, keeps the last
// ad loaded for each unit and shows it outside the application's own placements: a banner or a
// native ad in the tester's full-screen controller, the full-screen formats through their own
// presentation. Every request carries the origin "inspector_ooct", by which the inspector
// recognises these loads, and every show records the response's server request ID so that the
// inspector can mark it.
//
// Contract:
//  - Main thread only; completions run on the main thread, each exactly once.
//  - Ad types: "banner", "native", "interstitial", "rewarded", "rewarded_interstitial",
//    "app_open_ad". A banner's configuration may give "width" and "height" (both numbers);
//    otherwise it is 320 x 50.
//  - One load per ad unit at a time: another load of the unit completes at once with
//    "com.zivire.vorov" code 11 and changes nothing. An empty ad unit completes at once with
//    code 12; an unknown ad type with code 12 through the finish step.
//  - A load drops the ad kept for its unit; a failed load keeps nothing.
//  - Only the banner view or ad loader that a running load made can finish it: a callback from
//    an earlier banner of the unit (its refresh, say) is reported as an unfinishable load.
//  - Ads are handed out as platform::Object, the common base of GADBannerView, GADNativeAd and
//    the full-screen ads.
//  - Native ads load through the ad loader (square media asked for by default).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "ads/formats/banner/GADBannerViewDelegate.h"
#include "ads/request/loader/GADAdLoaderDelegate.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class GADOutOfContextAdViewController;
class GADRequest;

inline constexpr const char* kGADOutOfContextRequestOrigin = "inspector_ooct";

class GADOutOfContextTester : public GADBannerViewDelegate,
                              public GADNativeAdLoaderDelegate,
                              public std::enable_shared_from_this<GADOutOfContextTester> {
public:
    using Completion = std::function<void(std::shared_ptr<platform::Object> ad, std::optional<platform::Error> error)>;

    static std::shared_ptr<GADOutOfContextTester> make();

    void loadOutOfContextAdWithAdUnitID(const std::string& adUnitID, const std::string& adType,
                                        std::optional<platform::Value::Dictionary> configuration, Completion completion);
    void showOutOfContextAdWithAdUnitID(const std::string& adUnitID);
    // True when the ID is non-empty and a show recorded it.
    bool didShowOutOfContextAdWithServerRequestID(const std::string& serverRequestID) const;

    const std::shared_ptr<GADOutOfContextAdViewController>& outOfContextAdViewController() const {
        return viewController_;
    }

    void bannerViewDidReceiveAd(GADBannerView& bannerView) override;
    void bannerViewDidFailToReceiveAdWithError(GADBannerView& bannerView, const platform::Error& error) override;
    void adLoaderDidReceiveNativeAd(GADAdLoader& adLoader, std::shared_ptr<GADNativeAd> nativeAd) override;
    void adLoaderDidFailToReceiveAdWithError(GADAdLoader& adLoader, const platform::Error& error) override;

private:
    struct LoadingAd {
        // The banner view or ad loader that must live until the load ends; none for the
        // full-screen formats.
        std::shared_ptr<void> loadingObject;
        Completion completionHandler;
    };

    GADOutOfContextTester() = default;
    std::shared_ptr<GADRequest> request() const;
    void loadBanner(const std::string& adUnitID, const std::optional<platform::Value::Dictionary>& configuration);
    void loadNative(const std::string& adUnitID);
    // Runs the load of a full-screen format; false for a type that is none of them.
    bool loadFullScreen(const std::string& adUnitID, const std::string& adType);
    // `sender`: the banner view or ad loader reporting, null for the full-screen formats.
    void finishLoading(std::shared_ptr<platform::Object> ad, const std::string& adUnitID,
                       std::optional<platform::Error> error, const void* sender);

    std::map<std::string, std::shared_ptr<platform::Object>> outOfContextAds_;
    std::set<std::string> shownServerRequestIDs_;
    std::map<std::string, LoadingAd> loadingAdUnitIDs_;
    std::shared_ptr<GADOutOfContextAdViewController> viewController_;
};
