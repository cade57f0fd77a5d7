// The public full-screen formats end to end: an ad loads from the devserver, is presented in a
// window, and its delegate hears the episode; a rewarded ad grants once.
#include <gtest/gtest.h>

#include <mutex>

#include "PageRoadSupport.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/formats/fullscreen/GADAdPresenter.h"
#include "ads/formats/fullscreen/GADAdReward.h"
#include "ads/formats/fullscreen/GADAppOpenAd.h"
#include "ads/formats/fullscreen/GADRewardedInterstitialAd.h"
#include "ads/formats/fullscreen/VUZInterstitialAd.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "ads/formats/fullscreen/GADIntermission.h"
#include "ads/formats/fullscreen/GADInterstitialAd.h"
#include "ads/formats/fullscreen/GADRewardedAd.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/preload/GADPreloadCacheItem.h"
#include "ads/request/render/GADAdRendering.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIWindow.h"

using platform::Value;
using namespace pageroad;

namespace {

using Names = std::vector<std::string>;

class RecordingDelegate : public GADFullScreenContentDelegate {
public:
    void adWillPresentFullScreenContent(GADFullScreenPresentingAd& ad) override { note("will present", ad); }
    void adWillDismissFullScreenContent(GADFullScreenPresentingAd& ad) override { note("will dismiss", ad); }
    void adDidDismissFullScreenContent(GADFullScreenPresentingAd& ad) override { note("did dismiss", ad); }
    void didFailToPresentFullScreenContentWithError(GADFullScreenPresentingAd& ad, const platform::Error& error) override {
        note("did fail", ad);
        errors.push_back(error);
    }
    void note(const char* call, GADFullScreenPresentingAd& ad) {
        calls.push_back(call);
        ads.push_back(&ad);
    }
    Names calls;
    std::vector<const GADFullScreenPresentingAd*> ads;
    std::vector<platform::Error> errors;
};

class FullScreenFormats : public ::testing::Test {
protected:
    void SetUp() override {
        pointAtDevserver();
        auto scene = platform::UIWindowScene::make();
        scene->setActivationState(platform::UISceneActivationState::ForegroundActive);
        window_ = platform::UIWindow::makeWithWindowScene(scene);
        window_->setRootViewController(platform::UIViewController::make());
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        GADSettings::sharedInstance()->resetToDefaults();
        window_->setHidden(true);
    }
    template <typename Ad>
    std::shared_ptr<Ad> load(const std::string& adUnit) {
        control("POST", "/adserver/control/answer", R"({"ad_unit": ")" + adUnit + R"(", "answer": "interstitial"})");
        std::shared_ptr<Ad> loaded;
        bool done = false;
        Ad::loadWithAdUnitID(adUnit, nullptr, [&](std::shared_ptr<Ad> ad, std::optional<platform::Error> error) {
            EXPECT_FALSE(error) << error->localizedDescription();
            loaded = ad;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return loaded;
    }
    std::shared_ptr<GADFullScreenAdViewController> shownController() const {
        return std::dynamic_pointer_cast<GADFullScreenAdViewController>(
            window_->rootViewController()->presentedViewController());
    }

    std::shared_ptr<platform::UIWindow> window_;
};

}  // namespace

TEST_F(FullScreenFormats, AnInterstitialIsShownAndClosedByItsCloseButton) {
    auto ad = load<GADInterstitialAd>("e2e-interstitial");
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->adUnitID(), std::optional<std::string>("e2e-interstitial"));
    auto delegate = std::make_shared<RecordingDelegate>();
    ad->setFullScreenContentDelegate(delegate);

    ad->presentFromRootViewController(window_->rootViewController());
    ASSERT_TRUE(waitFor([&] { return shownController() && shownController()->closeButton()->alpha() == 1.0; }));
    EXPECT_EQ(delegate->calls, (Names{"will present"}));
    EXPECT_EQ(shownController()->view()->frame(), window_->bounds()) << "full screen";

    ad->presentFromRootViewController(window_->rootViewController());
    ASSERT_TRUE(waitFor([&] { return !delegate->errors.empty(); }));
    EXPECT_EQ(delegate->errors[0].code(), 18);
    EXPECT_EQ(delegate->errors[0].localizedDescription(),
              "Presentation Error: Will not present ad because ad object has been used.");

    shownController()->closeButton()->sendActionsForControlEvents(platform::UIControlEventTouchUpInside);
    ASSERT_TRUE(waitFor([&] { return delegate->calls.size() == 4; }));
    EXPECT_EQ(delegate->calls, (Names{"will present", "did fail", "will dismiss", "did dismiss"}));
    for (const auto* told : delegate->ads) EXPECT_EQ(told, ad.get()) << "the application hears of its own ad";
    EXPECT_EQ(window_->rootViewController()->presentedViewController(), nullptr);
}

TEST_F(FullScreenFormats, ARewardedAdGrantsOnce) {
    auto ad = load<GADRewardedAd>("e2e-rewarded");
    ASSERT_TRUE(ad);
    int earned = 0;
    ad->presentFromRootViewController(window_->rootViewController(), [&] { ++earned; });
    ASSERT_TRUE(waitFor([&] { return shownController() != nullptr; }));
    auto content = ad->fullScreenAd()->fullScreenAdContent();
    int grants = 0;
    GADObserverCollection observers;
    observers.addObserverForName(kGADRewardGrantDidNotification, content, nullptr,
                                 [&](const GADNotification&) { ++grants; });
    auto reward = GADAdRewardFromResponse({{"rewards", Value::array({Value::dictionary(
                                                            {{"rb_type", "coins"}, {"rb_amount", 2.5}})})}},
                                          std::nullopt, std::nullopt);
    GADPostNotification(kGADRewardGrantDidNotification, content, reward.userInfo(), reward.userInfoObjects());
    GADPostNotification(kGADRewardGrantDidNotification, content, reward.userInfo(), reward.userInfoObjects());
    EXPECT_EQ(grants, 2);
    EXPECT_EQ(earned, 1);
    shownController()->closeButton()->sendActionsForControlEvents(platform::UIControlEventTouchUpInside);
    ASSERT_TRUE(waitFor([&] { return window_->rootViewController()->presentedViewController() == nullptr; }));
}

namespace {

// The "ad_types" signal the ad server received with the last request for the ad unit.
Value sentAdTypes(const std::string& adUnit) {
    Value found;
    auto requests = control("GET", "/adserver/control/requests");
    for (const auto& entry : requests.isArray() ? *requests.asArray() : Value::Array{}) {
        const auto* unit = entry.find("ad_unit");
        const auto* signals = entry.find("signals");
        const auto* adTypes = signals ? signals->find("ad_types") : nullptr;
        if (unit && *unit == Value(adUnit) && adTypes) found = *adTypes;
    }
    return found;
}

}  // namespace

TEST_F(FullScreenFormats, EachFormatAsksForItsOwnAdTypeOnACopyOfTheRequest) {
    auto request = std::make_shared<GADRequest>();
    request->setAdTypes(GADRequest::Strings{"banner"});
    struct Case {
        const char* adUnit;
        std::function<void(const std::shared_ptr<GADRequest>&, std::function<void(bool)>)> load;
        const char* adTypes;
    };
    auto loaded = [](std::function<void(bool)> done) {
        return [done](auto ad, std::optional<platform::Error>) { done(ad != nullptr); };
    };
    const Case cases[] = {
        {"e2e-types-interstitial",
         [&](auto request, auto done) { GADInterstitialAd::loadWithAdUnitID("e2e-types-interstitial", request, loaded(done)); },
         R"(["interstitial"])"},
        {"e2e-types-rewarded",
         [&](auto request, auto done) { GADRewardedAd::loadWithAdUnitID("e2e-types-rewarded", request, loaded(done)); },
         R"(["rewarded"])"},
        {"e2e-types-rewarded-interstitial",
         [&](auto request, auto done) {
             GADRewardedInterstitialAd::loadWithAdUnitID("e2e-types-rewarded-interstitial", request, loaded(done));
         },
         R"(["rewarded_interstitial"])"},
        {"e2e-types-app-open",
         [&](auto request, auto done) { GADAppOpenAd::loadWithAdUnitID("e2e-types-app-open", request, loaded(done)); },
         R"(["app_open_ad"])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adUnit);
        control("POST", "/adserver/control/answer", std::string(R"({"ad_unit": ")") + c.adUnit + R"(", "answer": "interstitial"})");
        std::optional<bool> gotAd;
        c.load(request, [&](bool ad) { gotAd = ad; });
        ASSERT_TRUE(waitFor([&] { return gotAd.has_value(); }));
        EXPECT_TRUE(*gotAd);
        EXPECT_EQ(sentAdTypes(c.adUnit), *Value::fromJSON(c.adTypes));
        EXPECT_EQ(request->adTypes(), std::optional<GADRequest::Strings>(GADRequest::Strings{"banner"}))
            << "the caller's request is never changed";
    }
}

TEST_F(FullScreenFormats, AnInvalidAdStringFailsLaterWithCode21) {
    std::optional<platform::Error> failure;
    bool called = false;
    GADInterstitialAd::loadWithAdResponseString("not an ad string", [&](auto ad, std::optional<platform::Error> error) {
        EXPECT_EQ(ad, nullptr);
        failure = error;
        called = true;
    });
    EXPECT_FALSE(called) << "never inside the load call";
    ASSERT_TRUE(waitFor([&] { return called; }));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), 21);
    EXPECT_EQ(failure->localizedDescription(), "The ad string could not be loaded because it was invalid.");
}

TEST_F(FullScreenFormats, ThePreloadCacheLoadsTheClassesByName) {
    GADInterstitialAd::registerClass();
    GADRewardedAd::registerClass();
    GADAppOpenAd::registerClass();
    for (const char* name : {"GADInterstitialAd", "GADRewardedAd", "GADAppOpenAd"}) {
        SCOPED_TRACE(name);
        auto load = platform::ClassRegistry::shared().classMethod<GADFullScreenAdLoadMethod>(name, kGADFullScreenAdLoadSelector);
        ASSERT_TRUE(load);
        const std::string adUnit = std::string("e2e-preload-") + name;
        control("POST", "/adserver/control/answer", R"({"ad_unit": ")" + adUnit + R"(", "answer": "interstitial"})");
        std::shared_ptr<platform::Object> loaded;
        bool done = false;
        load(adUnit, nullptr, [&](std::shared_ptr<platform::Object> ad, std::optional<platform::Error>) {
            loaded = ad;
            done = true;
        });
        ASSERT_TRUE(waitFor([&] { return done; }));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->className(), name);
    }
}

TEST_F(FullScreenFormats, VerificationOptionsOfTheRewardedFormats) {
    auto rewardedInterstitial = load<GADRewardedInterstitialAd>("e2e-ssv-ri");
    ASSERT_TRUE(rewardedInterstitial);
    EXPECT_TRUE(rewardedInterstitial->serverSideVerificationOptions().has_value()) << "never none";
    auto rewarded = load<GADRewardedAd>("e2e-ssv-rewarded");
    ASSERT_TRUE(rewarded);
    EXPECT_FALSE(rewarded->serverSideVerificationOptions().has_value()) << "none until set";
}

TEST_F(FullScreenFormats, TheAdManagerInterstitialHandsOverItsOwnClass) {
    control("POST", "/adserver/control/answer", R"({"ad_unit": "e2e-ad-manager", "answer": "interstitial"})");
    std::shared_ptr<VUZInterstitialAd> loaded;
    bool done = false;
    VUZInterstitialAd::loadWithAdManagerAdUnitID("e2e-ad-manager", nullptr,
                                                 [&](std::shared_ptr<VUZInterstitialAd> ad, std::optional<platform::Error>) {
                                                     loaded = ad;
                                                     done = true;
                                                 });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->className(), "VUZInterstitialAd");
    EXPECT_EQ(sentAdTypes("e2e-ad-manager"), *Value::fromJSON(R"(["interstitial"])"));
}
