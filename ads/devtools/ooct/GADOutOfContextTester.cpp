/*
 * Loads test ads by ad unit ID and presents them on request. A load puts an entry in
 * loadingAdUnitIDs_, starts the loader for its ad type and ends in finishLoading, which removes
 * the entry, keeps a loaded ad in outOfContextAds_ and runs the completion. Banners and native ads
 * report through delegate methods, full-screen formats through a block, and finishLoading accepts
 * a result only from the object that its entry names. Showing looks up the kept ad: banners and
 * native ads go on the tester's own view controller, the other formats present themselves.
 */
#include "ads/devtools/ooct/GADOutOfContextTester.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADMainWindow.h"
#include "ads/devtools/ooct/GADOutOfContextAdViewController.h"
#include "ads/formats/banner/GADBannerView.h"
#include "ads/formats/banner/GADInternalBannerView.h"
#include "ads/formats/fullscreen/GADAppOpenAd.h"
#include "ads/formats/fullscreen/GADInterstitialAd.h"
#include "ads/formats/fullscreen/GADRewardedAd.h"
#include "ads/formats/fullscreen/GADRewardedInterstitialAd.h"
#include "ads/native/options/GADNativeAdMediaAdLoaderOptions.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/loader/GADAdLoader.h"
#include "ads/request/loader/GADAdLoaderAdTypes.h"
#include "ads/native/ad/GADNativeAd.h"
#include "ads/request/loader/GADLoaderNativeAds.h"
#include "ads/request/render/GADResponseInfo.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/kit/UIWindow.h"

using platform::Value;

namespace {

// The public errors of the tester carry no description.
platform::Error testerError(int64_t code) { return platform::Error(kGADErrorDomain, code, {}); }

// Loads one full-screen format; the completion gets the ad as the common base.
template <typename Ad>
void loadFullScreenAd(const std::string& adUnitID, const std::shared_ptr<GADRequest>& request,
                      std::function<void(std::shared_ptr<platform::Object>, std::optional<platform::Error>)> done) {
    // Converts each format's own ad pointer to the common base, so that one completion can serve
    // all the formats.
    Ad::loadWithAdUnitID(adUnitID, request,
                         [done = std::move(done)](std::shared_ptr<Ad> ad, std::optional<platform::Error> error) {
                             done(std::move(ad), std::move(error));
                         });
}

}  // namespace

std::shared_ptr<GADOutOfContextTester> GADOutOfContextTester::make() {
    auto tester = std::shared_ptr<GADOutOfContextTester>(new GADOutOfContextTester());
    // Made once and reused for every banner and native ad this tester shows.
    tester->viewController_ = GADOutOfContextAdViewController::make();
    return tester;
}

void GADOutOfContextTester::loadOutOfContextAdWithAdUnitID(const std::string& adUnitID, const std::string& adType,
                                                           std::optional<Value::Dictionary> configuration,
                                                           Completion completion) {
    // One load at a time for each ID: a second one is refused and the first goes on undisturbed.
    // Different IDs may load side by side.
    if (loadingAdUnitIDs_.count(adUnitID)) {
        if (completion) completion(nullptr, testerError(GADPublicErrorCodeForInternalCode(GADInternalErrorRequestInProgress)));
        return;
    }
    if (adUnitID.empty()) {
        if (completion) completion(nullptr, testerError(GADErrorInvalidArgument));
        return;
    }
    // The earlier ad goes as soon as a new load starts, so if that load fails there is nothing
    // left to show for this ID.
    outOfContextAds_.erase(adUnitID);
    // The entry has to exist before any loader starts, because finishLoading ignores results that
    // have none.
    loadingAdUnitIDs_[adUnitID] = LoadingAd{nullptr, std::move(completion)};
    if (adType == "banner") {
        loadBanner(adUnitID, configuration);
    } else if (adType == "native") {
        loadNative(adUnitID);
    } else if (!loadFullScreen(adUnitID, adType)) {
        // An unknown type has started nothing, and its entry still has a null loading object. The
        // null sender matches that, so the entry is removed and the completion gets the error.
        finishLoading(nullptr, adUnitID, testerError(GADErrorInvalidArgument), nullptr);
    }
}

std::shared_ptr<GADRequest> GADOutOfContextTester::request() const {
    auto request = GADRequest::request();
    request->setRequestOrigin(std::string(kGADOutOfContextRequestOrigin));
    if (GADApplication::sharedInstance()->supportsMultipleScenes()) {
        // Without a main window the request simply carries no scene.
        if (auto window = GADMainWindow()) request->setScene(window->windowScene());
    }
    return request;
}

void GADOutOfContextTester::loadBanner(const std::string& adUnitID,
                                       const std::optional<Value::Dictionary>& configuration) {
    // The standard size stays unless both width and height are given as numbers. A width alone, or
    // a height given as a string, changes nothing.
    GADAdSize size = GADAdSizeBanner;
    if (configuration) {
        auto width = configuration->find("width");
        auto height = configuration->find("height");
        if (width != configuration->end() && height != configuration->end() && width->second.isNumber() &&
            height->second.isNumber()) {
            size = GADAdSizeFromCGSize(width->second.doubleValue(), height->second.doubleValue());
        }
    }
    auto bannerView = GADBannerView::make(size);
    bannerView->setAdUnitID(adUnitID);
    bannerView->setRootViewController(viewController_);
    bannerView->setDelegate(shared_from_this());
    // Set before the request goes out, since finishLoading compares the reporting banner with this
    // object. The entry also keeps the banner alive while it loads.
    loadingAdUnitIDs_[adUnitID].loadingObject = bannerView;
    bannerView->loadRequest(request());
}

void GADOutOfContextTester::loadNative(const std::string& adUnitID) {
    auto mediaOptions = std::make_shared<GADNativeAdMediaAdLoaderOptions>();
    mediaOptions->setMediaAspectRatio(GADSettings::sharedInstance()->integerForKey("ooct_native_ad_media_aspect_ratio"));
    auto adLoader = GADAdLoader::make(adUnitID, viewController_, {kGADAdLoaderAdTypeNative},
                                      GADRequest::Options{mediaOptions});
    adLoader->setDelegate(shared_from_this());
    // The local pointer ends with this method, so the entry is what keeps the loader alive until
    // it reports.
    loadingAdUnitIDs_[adUnitID].loadingObject = adLoader;
    adLoader->loadRequest(request());
}

bool GADOutOfContextTester::loadFullScreen(const std::string& adUnitID, const std::string& adType) {
    // A pending load must not keep the tester alive. If the tester is gone when the result
    // arrives, the result is dropped and the completion is not called.
    std::weak_ptr<GADOutOfContextTester> weakSelf = shared_from_this();
    auto done = [weakSelf, adUnitID](std::shared_ptr<platform::Object> ad, std::optional<platform::Error> error) {
        // Full-screen loads have no loading object, so they report with a null sender, which
        // equals the entry's null pointer.
        if (auto self = weakSelf.lock()) self->finishLoading(std::move(ad), adUnitID, std::move(error), nullptr);
    };
    if (adType == "interstitial") {
        loadFullScreenAd<GADInterstitialAd>(adUnitID, request(), std::move(done));
    } else if (adType == "rewarded") {
        loadFullScreenAd<GADRewardedAd>(adUnitID, request(), std::move(done));
    } else if (adType == "rewarded_interstitial") {
        loadFullScreenAd<GADRewardedInterstitialAd>(adUnitID, request(), std::move(done));
    } else if (adType == "app_open_ad") {
        loadFullScreenAd<GADAppOpenAd>(adUnitID, request(), std::move(done));
    } else {
        // Neither a load nor the block has run here, so the caller has to finish the entry itself.
        return false;
    }
    return true;
}

void GADOutOfContextTester::finishLoading(std::shared_ptr<platform::Object> ad, const std::string& adUnitID,
                                          std::optional<platform::Error> error, const void* sender) {
    auto entry = adUnitID.empty() ? loadingAdUnitIDs_.end() : loadingAdUnitIDs_.find(adUnitID);
    // Rejects late and repeated reports. A banner that reports again after its load has ended
    // finds no entry, or finds one naming a newer banner, and so can't complete somebody else's
    // load.
    if (entry == loadingAdUnitIDs_.end() || entry->second.loadingObject.get() != sender) {
        GADLogErrorEvent(nullptr, "Out-of-context tester failed to finish loading ad.");
        return;
    }
    // Moved out first because the entry is erased before the completion runs.
    Completion completion = std::move(entry->second.completionHandler);
    // The loading object is the sender, still in its own callback: it is let go once that has
    // returned.
    if (auto loadingObject = std::move(entry->second.loadingObject)) {
        platform::DispatchQueue::main()->async([loadingObject = std::move(loadingObject)] {});
    }
    // Erased before the completion is called, so that the completion may start a new load for the
    // same ID without being refused as already in progress.
    loadingAdUnitIDs_.erase(entry);
    // Stored as a copy, as the pointer itself is moved into the completion below. The completion
    // can therefore show the ad at once.
    if (ad) outOfContextAds_[adUnitID] = ad;
    if (completion) completion(std::move(ad), std::move(error));
}

void GADOutOfContextTester::bannerViewDidReceiveAd(GADBannerView& bannerView) {
    // For a banner the ad and the loading object are the same view, so it is passed both as the
    // result and as the sender.
    finishLoading(bannerView.shared_from_this(), bannerView.bannerView()->adUnitID(), std::nullopt, &bannerView);
}

void GADOutOfContextTester::bannerViewDidFailToReceiveAdWithError(GADBannerView& bannerView,
                                                                   const platform::Error& error) {
    finishLoading(nullptr, bannerView.bannerView()->adUnitID(), error, &bannerView);
}

void GADOutOfContextTester::adLoaderDidReceiveNativeAd(GADAdLoader& adLoader, std::shared_ptr<GADNativeAd> nativeAd) {
    // Here the two differ: the native ad is the result, but the entry names the ad loader, which
    // must be the sender.
    finishLoading(std::move(nativeAd), adLoader.adUnitID(), std::nullopt, &adLoader);
}

void GADOutOfContextTester::adLoaderDidFailToReceiveAdWithError(GADAdLoader& adLoader, const platform::Error& error) {
    finishLoading(nullptr, adLoader.adUnitID(), error, &adLoader);
}

void GADOutOfContextTester::showOutOfContextAdWithAdUnitID(const std::string& adUnitID) {
    auto kept = outOfContextAds_.find(adUnitID);
    if (kept == outOfContextAds_.end()) return;
    // Holds its own reference, so the ad stays alive through the presentation even if its map
    // entry is replaced. Showing does not remove the entry, so the same ad can be looked up again.
    const std::shared_ptr<platform::Object> ad = kept->second;
    auto top = GADTopViewControllerForPresentation(nullptr);
    // Called ahead of each check for a presenting controller, so the ID is noted even when there
    // is none. An ad without response info or without an ID adds nothing, and the set absorbs
    // repeats.
    auto record = [this](const std::shared_ptr<const GADResponseInfo>& responseInfo) {
        if (responseInfo && responseInfo->serverRequestID()) shownServerRequestIDs_.insert(*responseInfo->serverRequestID());
    };
    // The ad type string is not kept after loading, so the format is found from the object's own
    // type.
    if (auto banner = std::dynamic_pointer_cast<GADBannerView>(ad)) {
        record(banner->responseInfo());
        if (!top) return;
        // The page is filled before it is presented, so it appears with the banner already in
        // place.
        viewController_->configureWithBannerView(banner);
        top->presentViewController(viewController_, true);
    } else if (auto native = std::dynamic_pointer_cast<GADNativeAd>(ad)) {
        record(native->responseInfo());
        if (!top) return;
        viewController_->configureWithNativeAd(native);
        top->presentViewController(viewController_, true);
    } else if (auto interstitial = std::dynamic_pointer_cast<GADInterstitialAd>(ad)) {
        record(interstitial->responseInfo());
        if (top) interstitial->presentFromRootViewController(top);
    } else if (auto rewardBased = std::dynamic_pointer_cast<GADRewardBasedPublicAd>(ad)) {
        // Rewarded and rewarded interstitial ads.
        record(rewardBased->responseInfo());
        // The reward block does nothing, because the tester only displays the ad.
        if (top) rewardBased->presentFromRootViewController(top, [] {});
    } else if (auto appOpen = std::dynamic_pointer_cast<GADAppOpenAd>(ad)) {
        record(appOpen->responseInfo());
        if (top) appOpen->presentFromRootViewController(top);
    }
}

bool GADOutOfContextTester::didShowOutOfContextAdWithServerRequestID(const std::string& serverRequestID) const {
    // An empty ID never counts as shown.
    return !serverRequestID.empty() && shownServerRequestIDs_.count(serverRequestID) > 0;
}
