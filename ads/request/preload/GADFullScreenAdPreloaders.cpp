/*
 * Tells whether an interstitial or rewarded ad is ready and hands it over, by forwarding to the
 * shared preload cache with the format filled in. The singletons hold no state of their own. A
 * positive answer reserves nothing: another caller's take or an expiry can come first, so a take
 * must still be checked for null.
 */
#include "ads/request/preload/GADFullScreenAdPreloaders.h"

#include "ads/request/preload/GADPreloadCache.h"

GADInterstitialAdPreloader& GADInterstitialAdPreloader::sharedInstance() {
    static GADInterstitialAdPreloader instance;
    return instance;
}

bool GADInterstitialAdPreloader::isAdAvailable(const std::string& adUnitID) {
    return GADPreloadCache::sharedInstance()->isAdAvailable(adUnitID, kGADPreloadFormatInterstitial);
}

std::shared_ptr<platform::Object> GADInterstitialAdPreloader::adWithAdUnitID(const std::string& adUnitID) {
    return GADPreloadCache::sharedInstance()->interstitialAdWithAdUnitID(adUnitID);
}

GADRewardedAdPreloader& GADRewardedAdPreloader::sharedInstance() {
    static GADRewardedAdPreloader instance;
    return instance;
}

bool GADRewardedAdPreloader::isAdAvailable(const std::string& adUnitID) {
    return GADPreloadCache::sharedInstance()->isAdAvailable(adUnitID, kGADPreloadFormatRewarded);
}

std::shared_ptr<platform::Object> GADRewardedAdPreloader::adWithAdUnitID(const std::string& adUnitID) {
    return GADPreloadCache::sharedInstance()->rewardedAdWithAdUnitID(adUnitID);
}
