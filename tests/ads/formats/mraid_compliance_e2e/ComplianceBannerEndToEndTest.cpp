// The standard MRAID 3.0 test creative in a real banner.
#include "BannerLoadDelegate.h"
#include "ComplianceEndToEnd.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/formats/banner/GADBannerView.h"
#include "ads/formats/banner/GADInternalBannerView.h"

using platform::Value;
using namespace pageroad;
using compliance::MRAIDComplianceEndToEnd;

namespace {

using mraide2e::BannerLoadDelegate;
using mraide2e::webAdViewIn;

TEST_F(MRAIDComplianceEndToEnd, EveryCheckPassesInABanner) {
    // Set before the load, as the ad server picks its answer by ad unit when the request comes.
    control("POST", "/adserver/control/answer", R"({"ad_unit": "compliance-banner", "answer": "mraid_compliance"})");
    auto delegate = std::make_shared<BannerLoadDelegate>();
    auto banner = GADBannerView::make(GADAdSizeBanner);
    banner->setAdUnitID("compliance-banner");
    banner->setRootViewController(window_->rootViewController());
    banner->setDelegate(delegate);
    banner->setFrame({{35, 60}, {320, 50}});
    window_->rootViewController()->view()->addSubview(banner);
    banner->loadRequest(nullptr);
    // Either outcome ends the wait, so a failed load shows at once in the next check instead of
    // running into the timeout.
    ASSERT_TRUE(waitFor([&] { return delegate->received + delegate->failed > 0; }));
    ASSERT_EQ(delegate->received, 1);
    const auto& ad = banner->bannerView()->bannerAd();
    auto creative = ad ? webAdViewIn(ad->adView()) : nullptr;
    ASSERT_TRUE(creative);

    const Value results = resultsOf(creative);
    expectEveryCheckPassed(results);
    EXPECT_EQ(detailOf(results, "getState is default or expanded at ready"), "default");
    EXPECT_EQ(detailOf(results, "getPlacementType is inline or interstitial"), "inline");
    // The banner sits at y 60 in the window, but positions count from the usable area below the
    // 47-point status area: 60 - 47 = 13. The x stays 35.
    EXPECT_EQ(detailOf(results, "getCurrentPosition is a rectangle"), R"({"x":35,"y":13,"width":320,"height":50})");
    EXPECT_EQ(detailOf(results, "supports answers the host's features, a boolean for each"),
              "sms=false,tel=true,calendar=false,storePicture=false,inlineVideo=true,vpaid=false,location=false");
    // The visible rectangle is in the ad's own coordinates, so it starts at 0,0 though the banner
    // lies at 35,13; 100 is the exposed percentage, here the whole 320 x 50.
    EXPECT_EQ(detailOf(results, "exposureChange tells what the host measured"),
              R"([100,{"x":0,"y":0,"width":320,"height":50},null])");
    EXPECT_TRUE(posted(results));
    banner->removeFromSuperview();
}

}  // namespace
