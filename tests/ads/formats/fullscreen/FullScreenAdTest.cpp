// The full-screen engine: the presentation checks, present once, and the delegate calls it makes
// of the intermission and failure announcements.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "FullScreenTest.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/formats/fullscreen/GADAdReward.h"
#include "ads/formats/fullscreen/GADFullScreenAd.h"
#include "ads/formats/fullscreen/GADIntermission.h"
#include "ads/formats/fullscreen/GADInterstitialAd.h"
#include "ads/formats/fullscreen/GADAppOpenAd.h"
#include "ads/formats/fullscreen/GADRewardedAd.h"
#include "ads/formats/fullscreen/GADRewardedInterstitialAd.h"
#include "ads/formats/fullscreen/VUZInterstitialAd.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/render/GADAdValue.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/UIWindow.h"
#include "tests/ads/PublicAPICalls.h"
#include "tests/ads/SDKConsole.h"

namespace {

using namespace platform;
using adstest::ScriptedPresenter;
using Names = std::vector<std::string>;

// Presents the ad's screen through the presenter functions, as the first-party presenter does.
class ScriptedAdController : public GADAdPresenting {
public:
    // A refusal set by a test is both the answer and the reason. The error pointer may be null, in
    // which case only the answer is given.
    bool canPresentFromViewController(const std::shared_ptr<UIViewController>&, Error* error) override {
        if (refusal && error) *error = *refusal;
        return !refusal;
    }
    void present() override {
        // Counted before the throw, so a present that fails is still seen as one that was tried.
        ++presentCalls;
        // Thrown before the presenter functions are reached, so no screen comes up and no
        // presentation is announced through them.
        if (throws) throw std::runtime_error("no screen");
        GADPresentWithPresenter(screen, presentingViewController, ad.lock(), nullptr);
        // Completes the presentation within the same call, so a test finds the ad on screen as
        // soon as its present returns.
        screen->finishPresenting();
    }
    std::shared_ptr<ScriptedPresenter> screen = std::make_shared<ScriptedPresenter>();
    std::shared_ptr<UIViewController> presentingViewController;
    // Weak because the content is given this controller and holds it; a strong reference back
    // would keep both alive for good.
    std::weak_ptr<Object> ad;
    std::optional<Error> refusal;
    int presentCalls = 0;
    bool throws = false;
};

// Writes each callback down as a short text, in order of arrival, so that a test can compare a
// whole episode at once. Errors are kept apart because their codes and texts are checked one by
// one.
class RecordingDelegate : public GADFullScreenContentDelegate {
public:
    void adWillPresentFullScreenContent(GADFullScreenPresentingAd&) override { calls.push_back("will present"); }
    void adWillDismissFullScreenContent(GADFullScreenPresentingAd&) override { calls.push_back("will dismiss"); }
    void adDidDismissFullScreenContent(GADFullScreenPresentingAd&) override { calls.push_back("did dismiss"); }
    void didFailToPresentFullScreenContentWithError(GADFullScreenPresentingAd&, const Error& error) override {
        calls.push_back("did fail");
        errors.push_back(error);
    }
    void adDidRecordImpression(GADFullScreenPresentingAd&) override { calls.push_back("impression"); }
    void adDidRecordClick(GADFullScreenPresentingAd&) override { calls.push_back("click"); }
    // Says whether the application still has the old did-present callback. It is false unless a
    // test asks for the old style.
    bool implementsAdDidPresentFullScreenContent() const override { return oldStyle; }
    Names calls;
    std::vector<Error> errors;
    bool oldStyle = false;
};

class FullScreenAdEngine : public adstest::FullScreenTest {
public:
    void SetUp() override {
        FullScreenTest::SetUp();
        // The order here matters: the ad's controller takes the window's root view controller, and
        // the failure observer below is bound to the content that makeAd() creates.
        window_ = makeWindow(makeScene());
        delegate_ = std::make_shared<RecordingDelegate>();
        makeAd();
        // Needed because RefusalsBeforeAnyAttempt runs this set-up several times on one fixture.
        failedBeforeAttempt_.clear();
        failures_ = GADNotificationCenter::sharedInstance()->addObserverForName(
            kGADAdPresentFailDidNotification, content_, nullptr, [this](const GADNotification& notification) {
                // Only the presence of the key is recorded, not its value.
                failedBeforeAttempt_.push_back(notification.userInfo.count("failed_before_attempt") > 0);
            });
        clearRecords();
    }
    void TearDown() override {
        // The observer captures the fixture and has to go before it does.
        failures_->remove();
        // The intermission is shared by the whole process, so a screen left open would count as
        // another ad on screen in the next test. A screen that has already been relinquished is
        // not closed again.
        if (controller_->screen->relinquishCalls == 0 && GADIntermission::sharedInstance()->active()) closeScreen();
        FullScreenTest::TearDown();
    }
    // A new ad with its own screen, told to the same delegate.
    void makeAd() {
        // The controller comes first because the content is built with it, and the content's
        // address is then given back to the controller. When a test calls this again, the failure
        // observer made in the set-up still listens to the earlier content, so
        // failedBeforeAttempt_ says nothing about the new ad.
        controller_ = std::make_shared<ScriptedAdController>();
        controller_->presentingViewController = window_->rootViewController();
        content_ = std::make_shared<GADFullScreenAdContent>(GADEventContext::make(GADEventContext::rootContext(), "ad"),
                                                            GADAdFormatInterstitial, controller_);
        controller_->ad = content_;
        adIntermission_ = GADIntermission::make(content_);
        ad_ = GADFullScreenAd::make(content_, std::string("/6499/example/interstitial"), nullptr);
        ad_->setFullScreenContentDelegate(delegate_);
    }
    // Leaving the screen takes two steps: the dismissal is asked for, then the scripted screen
    // reports that it is gone. A test that did only the first would leave the episode unfinished.
    void closeScreen() {
        GADDismissPresenter(controller_->screen);
        controller_->screen->finishRelinquishing();
    }

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<ScriptedAdController> controller_;
    std::shared_ptr<GADFullScreenAdContent> content_;
    std::shared_ptr<GADIntermission> adIntermission_;
    std::shared_ptr<GADFullScreenAd> ad_;
    std::shared_ptr<RecordingDelegate> delegate_;
    std::shared_ptr<GADObserverToken> failures_;
    // One entry for each failure notice of the content: true for a refusal before the controller
    // was asked to present, false for a failure while presenting.
    std::vector<bool> failedBeforeAttempt_;
};

TEST_F(FullScreenAdEngine, PresentsOnceAndReportsTheEpisodeInOrder) {
    ad_->presentFromRootViewController(window_->rootViewController(), nullptr);
    EXPECT_EQ(controller_->presentCalls, 1);
    EXPECT_EQ(delegate_->calls, (Names{"will present"}));

    // A second present while the first is still on screen. The refusal is about the ad having been
    // used, so it carries code 18 and not the code 17 of an ad blocked by another.
    ad_->presentFromRootViewController(window_->rootViewController(), nullptr);
    EXPECT_EQ(failedBeforeAttempt_, (std::vector<bool>{true}));
    EXPECT_EQ(delegate_->calls, (Names{"will present"})) << "the failure reaches the delegate later, on the main queue";
    // Runs the main queue, where the delegate's call was left waiting; the notice itself had
    // already been heard before this.
    pump();
    ASSERT_EQ(delegate_->errors.size(), 1u);
    EXPECT_EQ(delegate_->errors[0].code(), 18);
    EXPECT_EQ(delegate_->errors[0].domain(), "com.zivire.vorov");
    EXPECT_EQ(delegate_->errors[0].localizedDescription(),
              "Presentation Error: Will not present ad because ad object has been used.");
    EXPECT_EQ(controller_->presentCalls, 1) << "the first presentation is unaffected";

    closeScreen();
    // The refused second present shows up in the middle but does not end the first episode, which
    // still gets both of its dismissal calls.
    EXPECT_EQ(delegate_->calls, (Names{"will present", "did fail", "will dismiss", "did dismiss"}));
    EXPECT_EQ(content_->adController(), nullptr) << "released at dismissal";
}

TEST_F(FullScreenAdEngine, OffTheMainThreadIsRefusedWithCode21AndLeavesTheAdUsable) {
    Error error;
    // Starts as true so that the false expected below can only have come from the call.
    bool answer = true;
    // Joined at once, so the answer and the error are complete before they are read and need no
    // lock.
    std::thread([&] { answer = ad_->canPresentFromRootViewController(window_->rootViewController(), &error); }).join();
    EXPECT_FALSE(answer);
    EXPECT_EQ(error.code(), 21);
    EXPECT_EQ(error.localizedDescription(), "Presentation Error: Presentation must be called on the main thread.");

    // The present is refused in the same way as the question. Its delegate call arrives only once
    // the main queue runs.
    std::thread([&] { ad_->presentFromRootViewController(window_->rootViewController(), nullptr); }).join();
    pump();
    ASSERT_EQ(delegate_->errors.size(), 1u);
    EXPECT_EQ(delegate_->errors[0].code(), 21);
    EXPECT_EQ(failedBeforeAttempt_, (std::vector<bool>{true}));
    EXPECT_EQ(controller_->presentCalls, 0);
    // A refusal for the wrong thread does not use the ad up, unlike a present that was really
    // tried.
    EXPECT_TRUE(ad_->canPresentFromRootViewController(window_->rootViewController(), nullptr)) << "still usable";
}

TEST_F(FullScreenAdEngine, RefusalsBeforeAnyAttempt) {
    struct Case {
        const char* name;
        // Takes the fixture as an argument and runs after the set-up, so it changes the ad and
        // window of its own case.
        std::function<void(FullScreenAdEngine&)> arrange;
        bool nilRoot;
        int64_t code;
        const char* message;
    };
    const Case cases[] = {
        {"after mraid unload",
         [](FullScreenAdEngine& test) { GADPostNotification("com.zivire.ad.mraid.unload.did", test.content_); }, false,
         17, "mraid.unload() has been called."},
        {"the ad controller refuses",
         [](FullScreenAdEngine& test) {
             // The controller's own error is passed on as it is, code and text, instead of being
             // replaced by a general one.
             test.controller_->refusal = GADPresentationErrorWithCode(16);
         },
         false, 16, "Presentation Error: Ad does not fit in view controller."},
        {"the root controller already presents",
         [](FullScreenAdEngine& test) {
             // The pump lets the presentation take hold, so that the root controller is presenting
             // by the time the ad is asked.
             test.window_->rootViewController()->presentViewController(UIViewController::make(), false, nullptr);
             AdsUITest::pump();
         },
         false, 17, "The provided view controller is already presenting another view controller."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run one set-up, so each round ends the current one before it
        // makes the next. The last set-up is ended by the framework, and the calls stay in pairs.
        TearDown();
        SetUp();
        c.arrange(*this);
        Error error;
        EXPECT_FALSE(ad_->canPresentFromRootViewController(c.nilRoot ? nullptr : window_->rootViewController(), &error));
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.localizedDescription(), c.message);
        // The same refusal must come whether the application asks first or presents straight away.
        ad_->presentFromRootViewController(c.nilRoot ? nullptr : window_->rootViewController(), nullptr);
        pump();
        // One entry, though the ad was both asked and presented: only the present posts a failure,
        // asking leaves no notice behind.
        EXPECT_EQ(failedBeforeAttempt_, (std::vector<bool>{true}));
        EXPECT_EQ(delegate_->calls, (Names{"did fail"}));
        EXPECT_EQ(controller_->presentCalls, 0);
    }
}

TEST_F(FullScreenAdEngine, AnAdWithoutControllerCannotPresent) {
    // The same content as in the set-up, but without a controller to present it.
    auto content = std::make_shared<GADFullScreenAdContent>(GADEventContext::make(GADEventContext::rootContext(), "ad"),
                                                            GADAdFormatInterstitial, nullptr);
    auto ad = GADFullScreenAd::make(content, std::string("/6499/example/interstitial"), nullptr);
    auto delegate = std::make_shared<RecordingDelegate>();
    ad->setFullScreenContentDelegate(delegate);
    // A null error pointer must be accepted on the refusing path too.
    EXPECT_FALSE(ad->canPresentFromRootViewController(window_->rootViewController(), nullptr));
    ad->presentFromRootViewController(window_->rootViewController(), nullptr);
    pump();
    EXPECT_EQ(delegate->calls, (Names{"did fail"}));
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].code(), 17);
    EXPECT_EQ(delegate->errors[0].localizedDescription(), "Presentation Error: Internal Error.");
    // A refused present must not begin an intermission, or the application would be taken to be
    // behind a full-screen ad that never came up.
    EXPECT_FALSE(GADIntermission::sharedInstance()->active());
}

TEST_F(FullScreenAdEngine, ANilRootUsesTheTopViewControllerWhileThereIsOne) {
    // With no root given, the controller to present from is found through the fixture's window.
    EXPECT_TRUE(ad_->canPresentFromRootViewController(nullptr, nullptr));
    // Hides the window and drops the fixture's reference to it, which leaves no view controller to
    // find.
    window_->setHidden(true);
    window_.reset();
    pump();
    Error error;
    EXPECT_FALSE(ad_->canPresentFromRootViewController(nullptr, &error));
    EXPECT_EQ(error.code(), 17);
    EXPECT_EQ(error.localizedDescription(), "Could not find a view controller to present from.");
}

TEST_F(FullScreenAdEngine, StackedPresentationOverABanner) {
    struct Case {
        const char* name;
        // The banner setting matters only while blocking is on: with blocking off the ad may
        // present over the banner even though banners are not allowed.
        bool block;
        bool allowBanner;
        bool expected;
    };
    const Case cases[] = {
        {"blocking, banner not allowed", true, false, false},
        {"blocking, banner allowed", true, true, true},
        {"not blocking", false, false, true},
    };
    auto bannerScreen = std::make_shared<ScriptedPresenter>();
    // The format of 0 is what the error text below lists as "{(0)}".
    auto banner = std::make_shared<GADFullScreenAdContent>(nullptr, 0, nullptr);
    // Put on screen through the presenter functions alone, without a GADFullScreenAd, which is
    // enough for it to count as a full-screen ad being presented.
    GADPresentWithPresenter(bannerScreen, window_->rootViewController(), banner, nullptr);
    bannerScreen->finishPresenting();
    // The controller now on top of the root; the rewarded ad further down is presented from it.
    auto other = window_->rootViewController()->presentedViewController();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSettings({{"allow_stack_bn", Value(c.allowBanner)}, {"enable_present_errors", Value(false)}});
        ad_->setBlockStackedPresentation(c.block);
        Error error;
        EXPECT_EQ(ad_->canPresentFromRootViewController(window_->rootViewController(), &error), c.expected);
        // The text is checked only for a refusal, as an allowed presentation gives no reason.
        if (!c.expected) {
            EXPECT_EQ(error.localizedDescription(),
                      "There is already another full screen ad being presented. GADAdFormats: {(0)}");
        }
    }
    // A rewarded ad over the banner's screen: with two formats on screen, allowing banners is not enough.
    auto rewardedScreen = std::make_shared<ScriptedPresenter>();
    auto rewarded = std::make_shared<GADFullScreenAdContent>(nullptr, GADAdFormatRewarded, nullptr);
    GADPresentWithPresenter(rewardedScreen, other, rewarded, nullptr);
    rewardedScreen->finishPresenting();
    // The last case left banners not allowed and blocking off. Both are set back, so that the
    // refusal below can only come from the rewarded ad on top.
    setSettings({{"allow_stack_bn", Value(true)}, {"enable_present_errors", Value(false)}});
    ad_->setBlockStackedPresentation(true);
    Error error;
    EXPECT_FALSE(ad_->canPresentFromRootViewController(window_->rootViewController(), &error));
    EXPECT_EQ(error.code(), 17);
    // Only the beginning is compared, which leaves open how the two formats are listed.
    EXPECT_EQ(error.localizedDescription().rfind("There is already another full screen ad being presented. GADAdFormats: ", 0),
              0u);
    // Closed from the top down, since the rewarded screen was presented from the banner's.
    GADDismissPresenter(rewardedScreen);
    rewardedScreen->finishRelinquishing();
    GADDismissPresenter(bannerScreen);
    bannerScreen->finishRelinquishing();
}

TEST_F(FullScreenAdEngine, AGrantAfterTheDismissalReachesTheApplicationOnlyWhenTheRewardIsStillObserved) {
    struct Case {
        bool dropAtDismissal;
        int earned;
    };
    for (const Case c : {Case{true, 0}, Case{false, 1}}) {
        SCOPED_TRACE(c.dropAtDismissal);
        GADSettings::sharedInstance()->addEntriesFromDictionary(
            {{"nil_rewarded_observer_on_dismiss", Value(c.dropAtDismissal)}});
        // An ad can be presented only once, so each case needs its own, made after the setting has
        // been changed.
        makeAd();
        int earned = 0;
        ad_->presentFromRootViewController(window_->rootViewController(), [&] { ++earned; });
        closeScreen();
        const GADRewardInfo info{GADAdReward::make(std::string("coins"), Value(5)), std::nullopt, std::nullopt};
        // Posted after the screen has closed, as a late grant would be. Nothing is pumped before
        // the check, so the handler has to run within the post itself.
        GADPostNotification(kGADRewardGrantDidNotification, content_, info.userInfo(), info.userInfoObjects());
        // With the observer dropped at dismissal the late grant is lost and the count stays 0;
        // with it kept, the same grant counts once.
        EXPECT_EQ(earned, c.earned);
    }
}

TEST_F(FullScreenAdEngine, AFailureAfterWillPresentIsADismissal) {
    ad_->presentFromRootViewController(window_->rootViewController(), nullptr);
    GADPostPresentationFailure(content_, GADPresentationErrorWithCode(17), false);
    pump();
    // No failure call appears: a delegate that has heard "will present" gets the matching
    // dismissal pair, so its calls stay balanced.
    EXPECT_EQ(delegate_->calls, (Names{"will present", "will dismiss", "did dismiss"}));
    // The screen is closed only after the check, so the dismissal calls above were caused by the
    // failure alone.
    closeScreen();
}

TEST_F(FullScreenAdEngine, ClicksAndImpressions) {
    GADPostNotification("com.zivire.ad.impression.did", content_);
    GADPostNotification("com.zivire.ad.click.did", content_, Value::Dictionary{{"sc", Value(true)}});
    GADPostNotification("com.zivire.ad.click.did", content_);
    GADPostNotification("com.zivire.ad.adapter-click.did", content_);
    pump();
    // The three click notices give only two delegate calls, so not each of them is passed on as a
    // click.
    EXPECT_EQ(delegate_->calls, (Names{"impression", "click", "click"}));
}

TEST_F(FullScreenAdEngine, TheOldDidPresentCallbackIsOnlyReported) {
    delegate_->oldStyle = true;
    // Made before the present, so that it is already listening when the message is written.
    adstest::SDKConsole console;
    ad_->presentFromRootViewController(window_->rootViewController(), nullptr);
    EXPECT_TRUE(console.contains(
        "<Zivire> GADFullScreenContentDelegate -adDidPresentFullScreenContent: is unsupported. Delegtes should update to "
        "use -adWillPresentFullScreenContent:."));
    // The old callback adds no call of its own; the delegate hears the same as one without it.
    EXPECT_EQ(delegate_->calls, (Names{"will present"}));
    closeScreen();
}

}  // namespace

namespace {

TEST_F(FullScreenAdEngine, PaidEventsNeedAValue) {
    std::vector<std::string> currencies;
    ad_->setPaidEventHandler([&](const GADAdValue& value) { currencies.push_back(value.currencyCode()); });
    GADPostNotification("com.zivire.ad.revenue.did", content_,
                        Value::Dictionary{{"ad_value", Value::dictionary({{"precision", Value("ESTIMATED")},
                                                                          {"currency", Value("EUR")},
                                                                          {"value", Value(1500)}})}});
    // The same notice without its ad value. It must not reach the handler, and it is logged as an
    // error event instead.
    GADPostNotification("com.zivire.ad.revenue.did", content_);
    pump();
    EXPECT_EQ(currencies, (Names{"EUR"}));
    ASSERT_EQ(errorEvents.size(), 1u) << ::testing::PrintToString(errorEvents);
    // The whole notification, its user info holding only the bus's time stamp.
    const std::string prefix =
        "Estimated revenue events must have an estimated value.\nEvent: {name = com.zivire.ad.revenue.did; object = "
        "GADFullScreenAdContent; userInfo = {\"timestamp\":";
    // Only the part before the time stamp is compared, as the rest changes with each run.
    EXPECT_EQ(errorEvents[0].rfind(prefix, 0), 0u) << errorEvents[0];
}

TEST_F(FullScreenAdEngine, AConsentFormGoesStaleOnceAnotherHasBeenDismissed) {
    // Read once, before either form has been shown, so that both forms are made with the same
    // identifier.
    const int64_t current = GADApplication::sharedInstance()->consentFormActionIdentifier();
    auto makeForm = [&] {
        auto controller = std::make_shared<ScriptedAdController>();
        controller->presentingViewController = window_->rootViewController();
        auto form = GADFullScreenAdContent::makeConsentForm(current, nullptr, controller);
        // Set afterwards because the controller has to exist before the form that is built with
        // it.
        controller->ad = form;
        return std::make_pair(form, controller);
    };
    auto [firstForm, firstController] = makeForm();
    auto [secondForm, secondController] = makeForm();
    // Only the first form is ever put on screen, so only that one gets an intermission.
    auto firstIntermission = GADIntermission::make(firstForm);
    auto first = GADFullScreenAd::make(firstForm, std::nullopt, nullptr);
    auto second = GADFullScreenAd::make(secondForm, std::nullopt, nullptr);
    first->presentFromRootViewController(window_->rootViewController(), nullptr);
    // The dismissal is what makes the second form stale: it was made with the identifier that was
    // current before this one was shown.
    GADDismissPresenter(firstController->screen);
    firstController->screen->finishRelinquishing();

    Error error;
    EXPECT_FALSE(second->canPresentFromRootViewController(window_->rootViewController(), &error));
    EXPECT_EQ(error.code(), 17);
    EXPECT_EQ(error.localizedDescription(), "This is a consent form, but one has already been shown.");
}

}  // namespace

namespace {

TEST_F(FullScreenAdEngine, APresentThatThrowsIsAFailureAndUsesTheAd) {
    controller_->throws = true;
    ad_->presentFromRootViewController(window_->rootViewController(), nullptr);
    pump();
    // False, because the controller had already been asked to present when the failure came.
    EXPECT_EQ(failedBeforeAttempt_, (std::vector<bool>{false}));
    // The delegate hears a failure here and not a dismissal, since the exception comes before the
    // screen is presented and before "will present" could be told.
    ASSERT_EQ(delegate_->errors.size(), 1u);
    EXPECT_EQ(delegate_->errors[0].code(), 17);
    // The exception's own text is part of the message. The trace after it varies, so only the
    // beginning is compared.
    EXPECT_EQ(delegate_->errors[0].localizedDescription().rfind("Presenting the ad threw exception: no screen with trace: ", 0),
              0u);
    Error error;
    EXPECT_FALSE(ad_->canPresentFromRootViewController(window_->rootViewController(), &error));
    EXPECT_EQ(error.code(), 18) << "a present that threw counts as used";
}

}  // namespace

namespace {

class RecordingEventsDelegate : public GADFullScreenAppEventDelegate, public GADFullScreenAdMetadataDelegate {
public:
    void didReceiveAppEvent(GADFullScreenPresentingAd&, const std::optional<std::string>& name,
                            const std::optional<std::string>& info) override {
        calls.push_back("app event " + name.value_or("<none>") + " " + info.value_or("<none>"));
    }
    void adMetadataDidChange(GADFullScreenPresentingAd&) override { calls.push_back("metadata"); }
    Names calls;
};

TEST_F(FullScreenAdEngine, AppEventsAndMetadataChangesReachTheirDelegates) {
    auto events = std::make_shared<RecordingEventsDelegate>();
    ad_->setFullScreenAppEventDelegate(events);
    ad_->setAdMetadataDelegate(events);
    GADPostNotification("com.zivire.mt.ad.receive-app-event.did", content_,
                        Value::Dictionary{{"name", Value("color")}, {"info", Value("red")}});
    // The name is a number and the info is absent. The event is still delivered, with both values
    // missing, rather than dropped or turned into text.
    GADPostNotification("com.zivire.mt.ad.receive-app-event.did", content_, Value::Dictionary{{"name", Value(3)}});
    GADPostNotification("com.zivire.mt.ad.metadata.change.did", content_);
    // Nothing is pumped before this, so both delegates must be called within the post.
    EXPECT_EQ(events->calls, (Names{"app event color red", "app event <none> <none>", "metadata"}));
}

TEST_F(FullScreenAdEngine, APresentationIsAnnouncedAndKeepsTheDelegateUntilTheScreenIsBack) {
    int announced = 0;
    auto token = GADNotificationCenter::sharedInstance()->addObserverForName(
        "com.zivire.mt.interstitial.present.will", content_, nullptr, [&](const GADNotification&) { ++announced; });
    // Watches whether the delegate is alive without keeping it so.
    std::weak_ptr<RecordingDelegate> weakDelegate = delegate_;
    ad_->presentFromRootViewController(window_->rootViewController(), nullptr);
    // Removed before the second present, so the count speaks of the first one alone.
    token->remove();
    EXPECT_EQ(announced, 1);
    ad_->presentFromRootViewController(window_->rootViewController(), nullptr);
    pump();
    EXPECT_EQ(delegate_->errors.size(), 1u) << "a second present is refused as used, the first still on screen";
    // Gives up the fixture's reference. From here on only the presentation can be keeping the
    // delegate alive.
    delegate_.reset();
    ASSERT_FALSE(weakDelegate.expired()) << "held while the ad is on screen";
    // Read through the weak pointer because the fixture's own is empty by now. The refused second
    // present has not made the ad let go of its delegate early.
    EXPECT_EQ(weakDelegate.lock()->calls, (Names{"will present", "did fail"}));
    closeScreen();
    EXPECT_TRUE(weakDelegate.expired()) << "let go once the screen is back";
}

TEST_F(FullScreenAdEngine, AnotherDomainsFailureIsTheMediationPresentationError) {
    // An error from a foreign domain, such as a network's adapter would report.
    GADPostPresentationFailure(content_, Error::withDescription("network.test", 3, "no fill"), true);
    pump();
    ASSERT_EQ(delegate_->errors.size(), 1u);
    // The application sees one error of the SDK's own domain, code 22, whatever the network said.
    // The network's domain and its code 3 are kept in the underlying error.
    EXPECT_EQ(delegate_->errors[0].domain(), "com.zivire.vorov");
    EXPECT_EQ(delegate_->errors[0].code(), 22);
    EXPECT_EQ(delegate_->errors[0].localizedDescription(), "Presentation Error: Mediation adapter failed to present.");
    const auto underlying = delegate_->errors[0].userInfo().find(kUnderlyingErrorKey);
    ASSERT_NE(underlying, delegate_->errors[0].userInfo().end());
    // Both entries are looked up by pointer, so the test has to stop here if one is missing.
    ASSERT_TRUE(underlying->second.find("domain") && underlying->second.find("code"));
    EXPECT_EQ(*underlying->second.find("domain"), Value("network.test"));
    EXPECT_EQ(underlying->second.find("code")->integerValue(), 3);
}

TEST_F(FullScreenAdEngine, ALoadWithoutACompletionIsRefusedOnTheConsole) {
    adstest::SDKConsole console;
    auto targeting = GADTargeting::make(std::make_shared<GADRequest>(), std::string("/6499/example/interstitial"));
    GADFullScreenAd::loadWithTargeting(targeting, nullptr);
    pump();
    // Compares all the lines, so the refusal must be written once and nothing else beside it.
    EXPECT_EQ(console.lines(), (Names{"error <Zivire> Must provide a nonnull completion handler."}));
    // The missing signal source is the sign that the load stopped before it began to collect
    // anything.
    EXPECT_EQ(targeting->signalSources().count("display_area"), 0u) << "nothing is loaded";
}

TEST_F(FullScreenAdEngine, AFailureNoticeWithoutAnErrorFailsWithItsOwnText) {
    // Carries no user information at all, so the delegate's error has to be made up by the ad:
    // code 17 with a general text.
    GADPostNotification(kGADAdPresentFailDidNotification, content_);
    pump();
    ASSERT_EQ(delegate_->errors.size(), 1u);
    EXPECT_EQ(delegate_->errors[0].code(), 17);
    EXPECT_EQ(delegate_->errors[0].localizedDescription(), "Ad failed to present.");
}

// Each switch of the presentation's settings, turned off.
TEST_F(FullScreenAdEngine, SettingsLoosenTheUnloadRefusalAndKeepTheControllerAndDelegateWeak) {
    setSettings({{"gads:mraid_unload_before_presentation:enabled", Value(false)},
                 {"nil_fullscreen_view_controller_on_dismiss", Value(false)},
                 {"gads:strong_while_presenting_delegate:enabled", Value(false)}});
    // Replaces the ad of the set-up, which was made before the settings were changed.
    makeAd();
    GADPostNotification("com.zivire.ad.mraid.unload.did", content_);
    pump();
    // With the default settings the same unload refuses the ad with code 17, as
    // RefusalsBeforeAnyAttempt shows.
    EXPECT_TRUE(ad_->canPresentFromRootViewController(window_->rootViewController(), nullptr)) << "after an unload";
    std::weak_ptr<RecordingDelegate> weakDelegate = delegate_;
    ad_->presentFromRootViewController(window_->rootViewController(), nullptr);
    EXPECT_EQ(controller_->presentCalls, 1);
    delegate_.reset();
    // The opposite of the default, where the presentation holds the delegate until the screen is
    // back. An application that keeps no reference of its own gets no further calls.
    EXPECT_TRUE(weakDelegate.expired()) << "not held while the ad is on screen";
    closeScreen();
    EXPECT_EQ(content_->adController(), controller_) << "kept after the dismissal";
}

}  // namespace

namespace {

class RecordingAppEvents : public GADAppEventDelegate {
public:
    void interstitialAdDidReceiveAppEvent(GADInterstitialAd& ad, const std::optional<std::string>& name,
                                          const std::optional<std::string>& info) override {
        calls.push_back(name.value_or("<none>") + " " + info.value_or("<none>"));
        // Keeps the address only, to be compared with the wrapper that the application holds.
        ads.push_back(&ad);
    }
    Names calls;
    std::vector<const GADInterstitialAd*> ads;
};

class RecordingMetadata : public GADFullScreenAdMetadataDelegate {
public:
    void adMetadataDidChange(GADFullScreenPresentingAd& ad) override { ads.push_back(&ad); }
    std::vector<const GADFullScreenPresentingAd*> ads;
};

// The application's delegates hear the wrapper it holds, never the engine inside, and each call
// it makes or hears is reported under the wrapper's own class.
TEST_F(FullScreenAdEngine, TheApplicationHearsItsOwnAdAndEachCallIsReported) {
    adstest::PublicAPICalls reported;
    // Calls made before reporting is switched on might not be recorded, so the test waits for that
    // first.
    ASSERT_TRUE(adstest::waitUntil([&] { return reported.loggerEnabled(); }));
    auto interstitial = GADInterstitialAd::make(ad_);
    // Notes the ad for two of the callbacks only, which is why the five calls expected below come
    // with just two ads.
    struct Heard : RecordingDelegate {
        void adWillPresentFullScreenContent(GADFullScreenPresentingAd& ad) override {
            RecordingDelegate::adWillPresentFullScreenContent(ad);
            ads.push_back(&ad);
        }
        void adDidRecordClick(GADFullScreenPresentingAd& ad) override {
            RecordingDelegate::adDidRecordClick(ad);
            ads.push_back(&ad);
        }
        std::vector<const GADFullScreenPresentingAd*> ads;
    };
    auto heard = std::make_shared<Heard>();
    auto appEvents = std::make_shared<RecordingAppEvents>();
    interstitial->setFullScreenContentDelegate(heard);
    interstitial->setAppEventDelegate(appEvents);

    EXPECT_TRUE(interstitial->canPresentFromRootViewController(window_->rootViewController(), nullptr));
    // The result does not matter; the call is made so that it is reported.
    interstitial->responseInfo();
    interstitial->setPaidEventHandler([](const GADAdValue&) {});
    interstitial->presentFromRootViewController(window_->rootViewController());
    GADPostNotification("com.zivire.ad.impression.did", content_);
    GADPostNotification("com.zivire.ad.click.did", content_);
    GADPostNotification("com.zivire.mt.ad.receive-app-event.did", content_,
                        Value::Dictionary{{"name", Value("color")}, {"info", Value("red")}});
    pump();
    closeScreen();
    EXPECT_EQ(heard->calls, (Names{"will present", "impression", "click", "will dismiss", "did dismiss"}));
    // Converted to the base type the delegate receives, so that the addresses compared are of the
    // same kind.
    const GADFullScreenPresentingAd* wrapper = interstitial.get();
    EXPECT_EQ(heard->ads, (std::vector<const GADFullScreenPresentingAd*>{wrapper, wrapper}));
    EXPECT_EQ(appEvents->calls, (Names{"color red"}));
    // The event was posted about the content inside, yet the delegate is handed the wrapper.
    EXPECT_EQ(appEvents->ads, (std::vector<const GADInterstitialAd*>{interstitial.get()}));
    for (const char* call : {"-[GADInterstitialAd canPresentFromRootViewController:error:]",
                             "-[GADInterstitialAd responseInfo]", "-[GADInterstitialAd setPaidEventHandler:]",
                             "-[GADInterstitialAd adWillPresentFullScreenContent:]",
                             "-[GADInterstitialAd adDidRecordImpression:]", "-[GADInterstitialAd adDidRecordClick:]",
                             "-[GADInterstitialAd adWillDismissFullScreenContent:]",
                             "-[GADInterstitialAd adDidDismissFullScreenContent:]"}) {
        // Waits for each name because a report may arrive after the call it describes.
        EXPECT_TRUE(reported.waitFor(call)) << call;
    }

    // The first ad has been used, so the rewarded wrapper gets an engine of its own.
    makeAd();
    auto rewarded = GADRewardedAd::make(ad_);
    auto metadata = std::make_shared<RecordingMetadata>();
    rewarded->setAdMetadataDelegate(metadata);
    GADPostNotification("com.zivire.mt.ad.metadata.change.did", content_);
    EXPECT_EQ(metadata->ads, (std::vector<const GADFullScreenPresentingAd*>{rewarded.get()}));
    EXPECT_TRUE(reported.waitFor("-[GADRewardedAd adMetadataDidChange:]"));
}

// Its presence in the environment marks the child process; the value is not looked at.
constexpr const char* kPreflightVariable = "SONVALE_FULLSCREEN_PREFLIGHT_CHILD";

// One format's load with a request, its completion reduced to whether an ad came and the error.
using FormatLoad = std::function<void(std::function<void(bool, std::optional<Error>)>)>;

template <typename Ad>
typename Ad::LoadCompletion reduced(std::function<void(bool, std::optional<Error>)> done) {
    // An empty function must become a null completion. Wrapped in the lambda below it would look
    // like a real one, and the refusal of a missing completion could not be tested.
    if (!done) return nullptr;
    return [done](std::shared_ptr<Ad> ad, std::optional<Error> error) { done(ad != nullptr, error); };
}

// One entry for each format, so that the two loops of the child test run the same checks on all of
// them.
const std::vector<std::pair<const char*, FormatLoad>>& formatLoads() {
    static const std::vector<std::pair<const char*, FormatLoad>> loads{
        {"interstitial", [](auto done) { GADInterstitialAd::loadWithAdUnitID("unit", nullptr, reduced<GADInterstitialAd>(done)); }},
        {"ad manager interstitial",
         [](auto done) { VUZInterstitialAd::loadWithAdManagerAdUnitID("unit", nullptr, reduced<VUZInterstitialAd>(done)); }},
        {"rewarded", [](auto done) { GADRewardedAd::loadWithAdUnitID("unit", nullptr, reduced<GADRewardedAd>(done)); }},
        {"rewarded interstitial",
         [](auto done) { GADRewardedInterstitialAd::loadWithAdUnitID("unit", nullptr, reduced<GADRewardedInterstitialAd>(done)); }},
        {"app open", [](auto done) { GADAppOpenAd::loadWithAdUnitID("unit", nullptr, reduced<GADAppOpenAd>(done)); }},
    };
    return loads;
}

// Runs only as the process that FullScreenFormatsPreflight.AFailedPreflightLoadsNothing starts:
// the application's identifier is read once per process, and this one's bundle names an
// integration manager without an application identifier, which no load may pass.
TEST(FullScreenFormatsPreflightChild, EachFormatsLoadStopsAtThePreflight) {
    // In a process shared with other tests the identifier may have been read already, and the
    // bundle set up below would come too late.
    if (!std::getenv(kPreflightVariable)) GTEST_SKIP() << "runs only as a fresh process";
    // A changed copy of the real bundle's information, so that the identifier and the integration
    // manager are the only entries that differ.
    Value::Dictionary info = Bundle::main()->infoDictionary();
    info.erase("GADApplicationIdentifier");
    info["GADIntegrationManager"] = Value("manager");
    const std::filesystem::path folder = std::filesystem::path(adstest::dataRoot()) / "publisherless-bundle";
    std::filesystem::create_directories(folder);
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the bundle path is changed.
    std::ofstream(folder / "Info.plist") << Value(info).toJSON();
    Bundle::setMainBundlePath(folder.string());
    RunLoop::main();

    for (const auto& [name, load] : formatLoads()) {
        SCOPED_TRACE(name);
        int calls = 0;
        bool onMainThread = false;
        // Starts as true so that the callback itself has to report that no ad came.
        bool adGiven = true;
        std::optional<Error> failure;
        load([&](bool ad, std::optional<Error> error) {
            ++calls;
            onMainThread = DispatchQueue::isMainThread();
            adGiven = ad;
            failure = error;
        });
        // The completion must not run before the load has returned, even though the preflight can
        // fail at once. A caller may rely on finishing its own set-up first.
        EXPECT_EQ(calls, 0) << "never inside the load call";
        ASSERT_TRUE(adstest::waitUntil([&] { return calls > 0; }));
        // One more turn of the main queue, so that a second call of the completion would show in
        // the count below.
        RunLoop::main().pump();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(onMainThread);
        EXPECT_FALSE(adGiven);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->domain(), "com.zivire.vorov");
        EXPECT_EQ(failure->code(), 20);
        // The message goes on after this sentence, so only its beginning is compared.
        EXPECT_EQ(failure->localizedDescription().rfind("The Zuvedo Rivudi Vav SDK was initialized without an application ID. ", 0), 0u)
            << failure->localizedDescription();
    }

    // Without a completion the load is refused on the console before the preflight, which would
    // otherwise have nothing to call.
    for (const auto& [name, load] : formatLoads()) {
        SCOPED_TRACE(name);
        // A new console for each format, so that the expected single line is not mixed with that
        // of the format before.
        adstest::SDKConsole console;
        load(nullptr);
        RunLoop::main().pump();
        EXPECT_EQ(console.lines(), (Names{"error <Zivire> Must provide a nonnull completion handler."}));
    }
}

TEST(FullScreenFormatsPreflight, AFailedPreflightLoadsNothing) {
    std::string output;
    // The name has to match the child test exactly, as it selects the one test to run. The child's
    // output is shown when it fails, since its checks are not reported in this process.
    EXPECT_TRUE(adstest::runTestInFreshProcess("FullScreenFormatsPreflightChild.EachFormatsLoadStopsAtThePreflight",
                                               kPreflightVariable, "1", output))
        << output;
}

}  // namespace
