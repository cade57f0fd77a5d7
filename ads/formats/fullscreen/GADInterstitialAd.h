#pragma once
// The application's interstitial ad: load it, set a delegate, present it once.

#include "ads/formats/events/GADAppEventDelegate.h"
#include "ads/formats/fullscreen/GADFullScreenPublicAd.h"

class GADRequest;

class GADInterstitialAd : public GADFullScreenPublicAd {
public:
    using LoadCompletion = std::function<void(std::shared_ptr<GADInterstitialAd>, std::optional<platform::Error>)>;

    // The request may be null; the caller's request is never changed.
    static void loadWithAdUnitID(const std::string& adUnitID, const std::shared_ptr<const GADRequest>& request,
                                 LoadCompletion completionHandler);
    static void loadWithAdResponseString(const std::string& adResponseString, LoadCompletion completionHandler);
    static bool isPreloadedAdAvailable(const std::string& adUnitID);
    static std::shared_ptr<GADInterstitialAd> preloadedAdWithAdUnitID(const std::string& adUnitID);
    static std::shared_ptr<GADInterstitialAd> make(std::shared_ptr<GADFullScreenAd> fullScreenAd);
    // Lets the preload cache load this class by name.
    static void registerClass();

    void presentFromRootViewController(const std::shared_ptr<platform::UIViewController>& rootViewController);
    std::shared_ptr<GADAppEventDelegate> appEventDelegate() const { return appEventDelegate_.lock(); }
    void setAppEventDelegate(const std::shared_ptr<GADAppEventDelegate>& delegate) { appEventDelegate_ = delegate; }
    void didReceiveAppEvent(GADFullScreenPresentingAd&, const std::optional<std::string>& name,
                            const std::optional<std::string>& info) override;

protected:
    GADInterstitialAd(std::shared_ptr<GADFullScreenAd> fullScreenAd, std::string className);
    // Makes the wrapper the engine's content and app-event delegate.
    static void attach(const std::shared_ptr<GADInterstitialAd>& ad);

private:
    std::weak_ptr<GADAppEventDelegate> appEventDelegate_;
};
