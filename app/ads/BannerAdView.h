#pragma once
// The banner slot of the main screen: a 320 x 50 GADBannerView. With ads enabled it is pointed
// at its ad unit, the root view controller and its coordinator, and sends one request once the
// consent flow allows ads (AdRequestGate); the SDK refreshes it afterwards. With ads disabled it
// stays an empty view: no ad unit, no delegate, no request.
// Main thread only.

#include <memory>
#include <string>

#include "ads/formats/banner/GADBannerViewDelegate.h"
#include "platform/ui/declarative/View.h"

namespace app {

inline constexpr const char* kBannerLoadedLine = "Banner ad loaded successfully";
inline constexpr const char* kBannerFailedPrefix = "Banner ad failed to load with error: ";

struct BannerAdView {
    std::string adUnitID;

    class Coordinator;

    std::shared_ptr<platform::UIView> makeUIView(std::shared_ptr<void>& coordinator);
    // A new ad unit does not reload the banner.
    void updateUIView(platform::UIView& view, std::shared_ptr<void>& coordinator);

    // The representable as a declarative view.
    platform::declarative::View view() const;
};

// Prints the outcome of each load; nothing else.
class BannerAdView::Coordinator : public GADBannerViewDelegate {
public:
    explicit Coordinator(BannerAdView parent) : parent(std::move(parent)) {}
    void bannerViewDidReceiveAd(GADBannerView&) override;
    void bannerViewDidFailToReceiveAdWithError(GADBannerView&, const platform::Error& error) override;
    const BannerAdView parent;
};

inline constexpr const char* kBannerIdentifier = "Banner";

}  // namespace app
