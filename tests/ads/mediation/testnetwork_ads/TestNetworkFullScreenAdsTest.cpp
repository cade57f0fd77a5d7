// The test network's full-screen ads through the application's interstitial, rewarded,
// rewarded interstitial and app-open ads: each bid renders the network's page, presented over
// the window's root and closed by its close control, with the delegate hearing every step and
// the network's server the impression and the tap; a rewarded kind rewards once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestNetworkAdsFixture.h"
#include "ads/formats/fullscreen/GADAdReward.h"
#include "ads/formats/fullscreen/GADAppOpenAd.h"
#include "ads/formats/fullscreen/GADFullScreenContentDelegate.h"
#include "ads/formats/fullscreen/GADInterstitialAd.h"
#include "ads/formats/fullscreen/GADRewardedAd.h"
#include "ads/formats/fullscreen/GADRewardedInterstitialAd.h"

using namespace mediationtest;
using Names = std::vector<std::string>;

namespace {

// Keeps the callbacks as one ordered list of words. The tests compare the whole list, so a
// missing, repeated or misplaced callback fails them.
class RecordingDelegate : public GADFullScreenContentDelegate {
public:
    void adWillPresentFullScreenContent(GADFullScreenPresentingAd&) override { calls.push_back("will present"); }
    void adWillDismissFullScreenContent(GADFullScreenPresentingAd&) override { calls.push_back("will dismiss"); }
    void adDidDismissFullScreenContent(GADFullScreenPresentingAd&) override { calls.push_back("did dismiss"); }
    // A failure goes into the same list, so its message appears in the output when the list is
    // compared with the expected steps.
    void didFailToPresentFullScreenContentWithError(GADFullScreenPresentingAd&, const platform::Error& error) override {
        calls.push_back("did fail: " + error.localizedDescription());
    }
    void adDidRecordImpression(GADFullScreenPresentingAd&) override { calls.push_back("impression"); }
    void adDidRecordClick(GADFullScreenPresentingAd&) override { calls.push_back("click"); }
    Names calls;
};

// GoogleTest builds a new fixture object for each test, so `delegate_` starts with an empty list
// every time.
class TestNetworkFullScreenAds : public TestNetworkAds {
protected:
    template <typename Ad>
    std::shared_ptr<Ad> load(const std::string& adUnit, const std::string& serverAnswer) {
        // The server's answer must be in place before the request goes out.
        answer(adUnit, serverAnswer);
        std::shared_ptr<Ad> loaded;
        bool done = false;
        Ad::loadWithAdUnitID(adUnit, nullptr, [&](std::shared_ptr<Ad> ad, std::optional<platform::Error> error) {
            // The message is streamed only when the expectation fails, which is when `error` holds
            // a value to dereference.
            EXPECT_FALSE(error) << error->localizedDescription();
            loaded = ad;
            done = true;
        });
        // ASSERT macros need a void function, so a failure here is recorded and execution goes on;
        // callers must check the returned pointer for null.
        EXPECT_TRUE(pageroad::waitFor([&] { return done; }, 60));
        // Attached before any test presents the ad, so the list covers the presentation from its
        // first step.
        if (loaded) loaded->setFullScreenContentDelegate(delegate_);
        return loaded;
    }

    // After presenting: the network's page is shown, pinged, tapped and closed.
    void tapAndClose(const std::string& placement) {
        std::shared_ptr<platform::WKWebView> page;
        // Polls until the topmost presented controller holds a web view attached to the test
        // window. Before anything is presented, `webViewIn` receives null and returns null, so the
        // wait goes on.
        ASSERT_TRUE(pageroad::waitFor([&] {
            page = webViewIn(topPresented() ? topPresented()->view() : nullptr);
            return page && page->window() == window_;
        }));
        // Pings match on the whole query: "unit=tn-rewarded" does not count one for
        // "unit=tn-rewarded-interstitial".
        EXPECT_TRUE(pageroad::waitFor([&] { return pingsTo("/testnetwork/impression", "unit=" + placement) == 1; }))
            << pageroad::control("GET", "/testnetwork/control/pings").toJSON();
        runInPage(page, "document.body.click();");
        EXPECT_TRUE(pageroad::waitFor([&] { return pingsTo("/testnetwork/click", "unit=" + placement) == 1; }));
        // The expected lists hold a single "click", so using the close control must not be
        // reported as a second tap.
        runInPage(page, "document.getElementById('testnetwork-close').click();");
        // The empty check comes first because `back()` on an empty vector is undefined.
        ASSERT_TRUE(pageroad::waitFor([&] { return !delegate_->calls.empty() && delegate_->calls.back() == "did dismiss"; }))
            << ::testing::PrintToString(delegate_->calls);
        EXPECT_FALSE(window_->rootViewController()->presentedViewController());
    }

    // Presents a rewarded kind of ad with the reward the server set, taps and closes it.
    template <typename Ad>
    void presentRewardedAndClose(const std::shared_ptr<Ad>& ad, const std::string& placement, const std::string& rewardType,
                                 const std::string& rewardAmount) {
        // Stops here on a null ad, since callers pass the result of `load` unchecked.
        ASSERT_TRUE(ad);
        ASSERT_TRUE(ad->adReward());
        EXPECT_EQ(ad->adReward()->type(), rewardType);
        EXPECT_EQ(ad->adReward()->amountString(), rewardAmount);
        int rewards = 0;
        // Length of the delegate's list when the reward arrives. With "impression", "will present"
        // and "click" recorded it is 3; a reward after "will dismiss" would give 4 or more.
        size_t callsAtReward = 0;
        ad->presentFromRootViewController(window_->rootViewController(), [&] {
            ++rewards;
            callsAtReward = delegate_->calls.size();
        });
        tapAndClose(placement);
        // A rewarded ad's impression is made as it is about to be presented.
        EXPECT_EQ(delegate_->calls, (Names{"impression", "will present", "click", "will dismiss", "did dismiss"}));
        EXPECT_EQ(rewards, 1);
        // Rewarded before the dismissal begins.
        EXPECT_EQ(callsAtReward, 3u);
    }

    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
};

// The order for interstitial and app-open ads, where the impression follows "will present"; the
// rewarded kinds report it first.
const Names kEveryStep{"will present", "impression", "click", "will dismiss", "did dismiss"};

}  // namespace

TEST_F(TestNetworkFullScreenAds, AnInterstitialIsPresentedTappedAndClosed) {
    auto ad = load<GADInterstitialAd>("tn-interstitial-unit", "testnetwork_interstitial");
    ASSERT_TRUE(ad);
    ad->presentFromRootViewController(window_->rootViewController());
    // The ad unit "tn-interstitial-unit" selects the ad server's answer, while pings carry the
    // placement "tn-interstitial".
    tapAndClose("tn-interstitial");
    EXPECT_EQ(delegate_->calls, kEveryStep);
}

TEST_F(TestNetworkFullScreenAds, AnAppOpenAdIsPresentedTappedAndClosed) {
    auto ad = load<GADAppOpenAd>("tn-app-open-unit", "testnetwork_app_open");
    ASSERT_TRUE(ad);
    ad->presentFromRootViewController(window_->rootViewController());
    tapAndClose("tn-app-open");
    EXPECT_EQ(delegate_->calls, kEveryStep);
}

TEST_F(TestNetworkFullScreenAds, ARewardedAdRewardsOnceWhenClosed) {
    // The amount is compared as text, so "3" must match exactly.
    presentRewardedAndClose(load<GADRewardedAd>("tn-rewarded-unit", "testnetwork_rewarded"), "tn-rewarded", "coins", "3");
}

TEST_F(TestNetworkFullScreenAds, ARewardedInterstitialAdRewardsOnceWhenClosed) {
    presentRewardedAndClose(load<GADRewardedInterstitialAd>("tn-rewarded-interstitial-unit", "testnetwork_rewarded_interstitial"),
                            "tn-rewarded-interstitial", "gems", "5");
}
