#pragma once
// The ad-manager banner view: a banner view with the sizes the application accepts, manual
// impressions, app events and the video controller of the ad on screen. The ad loader also makes
// one around a banner ad it has already loaded.

#include <memory>

#include "ads/formats/banner/GADBannerView.h"

class GADBannerAd;
class GADVideoController;

inline constexpr const char* kGADManualImpressionDidNotification = "com.zivire.ad.manual-impression.did";

class VUZBannerView : public GADBannerView {
public:
    static std::shared_ptr<VUZBannerView> make(const GADAdSize& adSize, platform::CGPoint origin = {0, 0});
    // The ad is shown at once, without a delegate callback.
    static std::shared_ptr<VUZBannerView> makeWithAd(const GADAdSize& adSize, const std::shared_ptr<GADBannerAd>& ad,
                                                     const std::shared_ptr<const GADResponseInfo>& responseInfo);
    const platform::Value::Array& validAdSizes() const { return validAdSizes_; }
    void setValidAdSizes(platform::Value::Array sizes);
    bool enableManualImpressions() const;
    // Each later request asks the server for manual impressions, or stops asking.
    void setEnableManualImpressions(bool enable);
    const std::shared_ptr<GADVideoController>& videoController() const;
    // Counts the impression of the ad on screen now (main thread); nothing without an ad.
    void recordImpression();
    // Banner-view options are refused here (they are properties of this view); the others are
    // kept for the next requests, unless none remain.
    void setAdOptions(const GADRequest::Options& options);

    void resize(const GADAdSize& adSize) override;
    // No intrinsic width while any accepted size is fluid.
    platform::CGSize effectiveContentSize() const override;

private:
    using GADBannerView::GADBannerView;
    platform::Value::Array validAdSizes_;
};
