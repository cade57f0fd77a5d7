#pragma once
// The application's app-open ad, shown as the application comes to the foreground.

#include "ads/formats/fullscreen/GADFullScreenPublicAd.h"

class GADRequest;

class GADAppOpenAd : public GADFullScreenPublicAd {
public:
    using LoadCompletion = std::function<void(std::shared_ptr<GADAppOpenAd>, std::optional<platform::Error>)>;

    // The request may be null; the caller's request is never changed.
    static void loadWithAdUnitID(const std::string& adUnitID, const std::shared_ptr<const GADRequest>& request,
                                 LoadCompletion completionHandler);
    static void loadWithAdResponseString(const std::string& adResponseString, LoadCompletion completionHandler);
    static bool isPreloadedAdAvailable(const std::string& adUnitID);
    static std::shared_ptr<GADAppOpenAd> preloadedAdWithAdUnitID(const std::string& adUnitID);
    static std::shared_ptr<GADAppOpenAd> make(std::shared_ptr<GADFullScreenAd> fullScreenAd);
    // Lets the preload cache load this class by name.
    static void registerClass();
    void presentFromRootViewController(const std::shared_ptr<platform::UIViewController>& rootViewController);

private:
    explicit GADAppOpenAd(std::shared_ptr<GADFullScreenAd> fullScreenAd);
};
