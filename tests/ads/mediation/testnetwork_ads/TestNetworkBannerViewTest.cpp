// The test network's banner in the application's banner view: the ad server's bid for the
// network renders the network's page in the view in a window, where its pixels are seen; the
// network's server and the delegate hear the impression and each tap.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestNetworkAdsFixture.h"
#include "ads/formats/banner/GADBannerView.h"
#include "ads/formats/banner/GADBannerViewDelegate.h"

using namespace mediationtest;
using Names = std::vector<std::string>;

namespace {

// The network's page background, #1b6e3a.
constexpr platform::CGPixel kPageColour{0x1b, 0x6e, 0x3a, 255};

class RecordingBannerDelegate : public GADBannerViewDelegate {
public:
    void bannerViewDidReceiveAd(GADBannerView&) override { calls.push_back("did receive"); }
    void bannerViewDidFailToReceiveAdWithError(GADBannerView&, const platform::Error& error) override {
        calls.push_back("did fail: " + error.localizedDescription());
    }
    void bannerViewDidRecordImpression(GADBannerView&) override { calls.push_back("impression"); }
    void bannerViewDidRecordClick(GADBannerView&) override { calls.push_back("click"); }
    Names calls;
};

}  // namespace

TEST_F(TestNetworkAds, TheBannerShowsTheNetworksPageWithImpressionAndClickPings) {
    answer("tn-banner-view", "testnetwork_banner");
    auto delegate = std::make_shared<RecordingBannerDelegate>();
    auto banner = GADBannerView::make(GADAdSizeBanner, {0, 100});
    banner->setAdUnitID("tn-banner-view");
    banner->setRootViewController(window_->rootViewController());
    banner->setDelegate(delegate);
    window_->rootViewController()->view()->addSubview(banner);
    banner->loadRequest(nullptr);
    ASSERT_TRUE(pageroad::waitFor([&] { return !delegate->calls.empty(); }, 60));
    ASSERT_EQ(delegate->calls.front(), "did receive");

    EXPECT_TRUE(pageroad::waitFor([&] { return pingsTo("/testnetwork/impression", "unit=tn-banner") == 1; }))
        << pageroad::control("GET", "/testnetwork/control/pings").toJSON();
    EXPECT_TRUE(pageroad::waitFor([&] { return delegate->calls == Names{"did receive", "impression"}; }))
        << ::testing::PrintToString(delegate->calls);
    auto webView = webViewIn(banner);
    ASSERT_TRUE(webView);
    EXPECT_EQ(webView->window(), window_);
    EXPECT_EQ(webView->bounds().size.width, 320);
    EXPECT_EQ(webView->bounds().size.height, 50);

    // The page draws itself over the window's picture, inside the banner's frame, right of its text.
    const platform::CGRect frame = webView->convertRectToView(webView->bounds(), nullptr);
    EXPECT_TRUE(showsColourAt({frame.origin.x + 310, frame.origin.y + 5}, kPageColour));

    // Two taps: each pings the network and reaches the delegate.
    runInPage(webView, "document.body.click();");
    EXPECT_TRUE(pageroad::waitFor([] { return pingsTo("/testnetwork/click", "unit=tn-banner") == 1; }));
    runInPage(webView, "document.body.click();");
    EXPECT_TRUE(pageroad::waitFor([] { return pingsTo("/testnetwork/click", "unit=tn-banner") == 2; }));
    EXPECT_TRUE(pageroad::waitFor([&] { return delegate->calls.size() == 4; }));
    EXPECT_EQ(delegate->calls, (Names{"did receive", "impression", "click", "click"}));
}
