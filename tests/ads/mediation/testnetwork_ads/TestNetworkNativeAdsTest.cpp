// The test network's native ads through the application's ad loader, when the native picker
// hands them to its legacy adapter or to its custom event: the network's ad reaches the loader's
// delegate as a native ad with the network's texts and pictures, and, shown in the application's
// ad view, counts its impression and taps itself and tells the ad's delegate.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NativeAdRecorders.h"
#include "TestNetworkAdsFixture.h"
#include "ads/native/ad/GADNativeAd.h"
#include "ads/native/views/GADNativeAdView.h"
#include "ads/request/loader/GADAdLoader.h"
#include "ads/request/loader/GADAdLoaderDelegate.h"
#include "ads/request/render/GADAdNetworkResponseInfo.h"
#include "ads/request/render/GADResponseInfo.h"
#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UILabel.h"

using namespace mediationtest;

namespace {

std::string pixelSize(const std::shared_ptr<GADNativeAdImage>& image) {
    auto picture = image ? image->image() : nullptr;
    return picture ? std::to_string(picture->pixelWidth()) + "x" + std::to_string(picture->pixelHeight()) : "none";
}

class TestNetworkNativeAds : public TestNetworkAds {
protected:
    // Loads one native ad of the ad server's answer and waits for the loader to finish.
    std::shared_ptr<adstest::NativeLoaderRecorder> load(const std::string& serverAnswer) {
        const std::string adUnit = "unit-" + serverAnswer;
        answer(adUnit, serverAnswer);
        loader_ = GADAdLoader::make(adUnit, window_->rootViewController(), {"6"}, std::nullopt);
        auto delegate = std::make_shared<adstest::NativeLoaderRecorder>();
        loader_->setDelegate(delegate);
        loader_->loadRequest(nullptr);
        EXPECT_TRUE(pageroad::waitFor([&] { return delegate->finishes == 1; }, 60));
        return delegate;
    }

    std::shared_ptr<GADAdLoader> loader_;
};

}  // namespace

TEST_F(TestNetworkNativeAds, NativeAdsOfTheLegacyAdapterAndTheCustomEventReachTheLoader) {
    const struct {
        const char* answer;
        const char* placement;
        const char* networkClass;
    } cases[] = {
        {"testnetwork_native_legacy", "tn-native-legacy", "GADMAdapterTestNetworkLegacy"},
        {"testnetwork_native_custom_event", "tn-native-custom-event", "GADMAdapterCustomEvents"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        auto delegate = load(c.answer);
        ASSERT_EQ(delegate->finishes, 1);
        EXPECT_EQ(delegate->errors, std::vector<std::string>{});
        ASSERT_EQ(delegate->ads.size(), 1u);
        const auto& ad = delegate->ads.front();
        EXPECT_EQ(ad->headline(), "Test network native ad");
        EXPECT_EQ(ad->body(), std::string("A native ad from the test network for ") + c.placement + ".");
        EXPECT_EQ(ad->callToAction(), "Visit");
        EXPECT_EQ(ad->advertiser(), "Test Network");
        EXPECT_EQ(ad->price(), std::nullopt);
        EXPECT_EQ(pixelSize(ad->icon()), "64x64");
        ASSERT_TRUE(ad->images());
        ASSERT_EQ(ad->images()->size(), 1u);
        EXPECT_EQ(pixelSize(ad->images()->front()), "240x120");
        ASSERT_TRUE(ad->responseInfo() && ad->responseInfo()->loadedAdNetworkResponseInfo());
        EXPECT_EQ(ad->responseInfo()->loadedAdNetworkResponseInfo()->adNetworkClassName(), c.networkClass);
        // The network counts its own impression once the ad is shown in a view: nothing yet.
        const std::string unitQuery = std::string("unit=") + c.placement;
        EXPECT_EQ(pingsTo("/testnetwork/impression", unitQuery), 0u);

        auto adDelegate = std::make_shared<adstest::NativeAdRecorder>();
        ad->setDelegate(adDelegate);
        auto adView = std::make_shared<GADNativeAdView>(platform::CGRectMake(0, 100, 320, 200));
        auto headline = std::make_shared<platform::UILabel>(platform::CGRectMake(10, 10, 200, 30));
        adView->addSubview(headline);
        adView->setHeadlineView(headline);
        window_->addSubview(adView);
        adView->setNativeAd(ad);
        window_->layoutIfNeeded();
        EXPECT_TRUE(pageroad::waitFor([&] { return pingsTo("/testnetwork/impression", unitQuery) == 1; }));
        ASSERT_TRUE(pageroad::waitFor([&] { return !adDelegate->heard.empty(); }));
        EXPECT_EQ(adDelegate->heard, std::vector<std::string>{"impression"});

        const platform::CGRect frame = headline->convertRectToView(headline->bounds(), nullptr);
        window_->tap({frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2});
        EXPECT_TRUE(pageroad::waitFor([&] { return pingsTo("/testnetwork/click", unitQuery) == 1; }));
        ASSERT_TRUE(pageroad::waitFor([&] { return adDelegate->heard.size() == 2; }));
        EXPECT_EQ(adDelegate->heard, (std::vector<std::string>{"impression", "click"}));
        adView->setNativeAd(nullptr);
        adView->removeFromSuperview();
    }
}

TEST_F(TestNetworkNativeAds, ANativeNoFillOfTheNetworkFailsTheLoad) {
    for (const char* placement : {"tn-native-legacy", "tn-native-custom-event"}) {
        pageroad::control("POST", "/testnetwork/control/unit",
                          std::string(R"({"unit": ")") + placement + R"(", "answer": "no_fill"})");
    }
    for (const char* serverAnswer : {"testnetwork_native_legacy", "testnetwork_native_custom_event"}) {
        SCOPED_TRACE(serverAnswer);
        auto delegate = load(serverAnswer);
        EXPECT_TRUE(delegate->ads.empty());
        // The network's failure ends the mediation chain: the application sees no fill.
        EXPECT_EQ(delegate->errors, std::vector<std::string>{"Request Error: No ad to show."});
    }
}
