// The test network's native ad through the ad loader, in a native ad view in a window: the ad
// server's bid for the network loads the network's native ad, whose headline and picture show in
// the view; the network's server and the ad's delegate hear the impression and a tap on the
// headline.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NativeAdRecorders.h"
#include "TestNetworkAdsFixture.h"
#include "ads/native/ad/GADNativeAd.h"
#include "ads/native/ad/GADNativeAdDelegate.h"
#include "ads/native/media/GADMediaView.h"
#include "ads/native/views/GADNativeAdView.h"
#include "ads/request/loader/GADAdLoader.h"
#include "ads/request/loader/GADLoaderNativeAds.h"
#include "platform/ui/kit/UILabel.h"

using namespace mediationtest;
using Names = std::vector<std::string>;

namespace {

// The network's main picture, #c2410c.
constexpr platform::CGPixel kImageColour{0xc2, 0x41, 0x0c, 255};

}  // namespace

TEST_F(TestNetworkAds, TheNativeAdShowsTheNetworksAssetsWithImpressionAndClickPings) {
    answer("tn-native-view", "testnetwork_native");
    auto loader = GADAdLoader::make("tn-native-view", window_->rootViewController(), {"6"}, std::nullopt);
    auto loaderDelegate = std::make_shared<adstest::NativeLoaderRecorder>();
    loader->setDelegate(loaderDelegate);
    loader->loadRequest(nullptr);
    ASSERT_TRUE(pageroad::waitFor([&] { return loaderDelegate->finishes > 0; }, 60));
    EXPECT_EQ(loaderDelegate->errors, Names{});
    ASSERT_EQ(loaderDelegate->ads.size(), 1u);
    auto ad = loaderDelegate->ads.front();
    EXPECT_EQ(ad->headline(), std::optional<std::string>("Test network native ad"));
    EXPECT_EQ(ad->advertiser(), std::optional<std::string>("Test Network"));
    EXPECT_EQ(ad->callToAction(), std::optional<std::string>("Visit"));
    ASSERT_TRUE(ad->icon() && ad->icon()->image());
    EXPECT_EQ(ad->icon()->image()->size(), platform::CGSizeMake(64, 64));
    auto delegate = std::make_shared<adstest::NativeAdRecorder>();
    ad->setDelegate(delegate);

    auto adView = std::make_shared<GADNativeAdView>(platform::CGRectMake(0, 100, 320, 300));
    auto headline = std::make_shared<platform::UILabel>(platform::CGRectMake(10, 10, 300, 30));
    headline->setText(ad->headline());
    auto mediaView = std::make_shared<GADMediaView>(platform::CGRectMake(40, 60, 240, 120));
    adView->addSubview(headline);
    adView->addSubview(mediaView);
    adView->setHeadlineView(headline);
    adView->setMediaView(mediaView);
    window_->rootViewController()->view()->addSubview(adView);
    adView->setNativeAd(ad);
    window_->layoutIfNeeded();
    EXPECT_EQ(headline->text(), std::optional<std::string>("Test network native ad"));

    EXPECT_TRUE(pageroad::waitFor([] { return pingsTo("/testnetwork/impression", "unit=tn-native") == 1; }))
        << pageroad::control("GET", "/testnetwork/control/pings").toJSON();
    EXPECT_TRUE(pageroad::waitFor([&] { return delegate->heard == Names{"impression"}; }))
        << ::testing::PrintToString(delegate->heard);

    // The main picture fills the media view, which has its shape.
    const platform::CGRect frame = mediaView->convertRectToView(mediaView->bounds(), nullptr);
    EXPECT_TRUE(showsColourAt({frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2}, kImageColour));

    const platform::CGRect headlineFrame = headline->convertRectToView(headline->bounds(), nullptr);
    window_->tap({headlineFrame.origin.x + 20, headlineFrame.origin.y + 15});
    EXPECT_TRUE(pageroad::waitFor([] { return pingsTo("/testnetwork/click", "unit=tn-native") == 1; }))
        << pageroad::control("GET", "/testnetwork/control/pings").toJSON();
    EXPECT_TRUE(pageroad::waitFor([&] { return delegate->heard == Names{"impression", "click"}; }))
        << ::testing::PrintToString(delegate->heard);
    EXPECT_EQ(pingsTo("/testnetwork/impression", "unit=tn-native"), 1u);
    adView->setNativeAd(nullptr);
}
