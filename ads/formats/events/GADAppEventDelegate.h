#pragma once
// Hears the app events a creative sends (a name and optional information): one delegate type for
// banners and interstitials alike, each call doing nothing unless the application overrides it.
// Called on the main thread.

#include <optional>
#include <string>

class GADBannerView;
class GADInterstitialAd;

class GADAppEventDelegate {
public:
    virtual ~GADAppEventDelegate() = default;
    virtual void adViewDidReceiveAppEvent(GADBannerView&, const std::string& name, const std::optional<std::string>& info) {}
    virtual void interstitialAdDidReceiveAppEvent(GADInterstitialAd&, const std::optional<std::string>& name,
                                                  const std::optional<std::string>& info) {}
};
