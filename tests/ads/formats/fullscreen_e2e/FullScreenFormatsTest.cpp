// The public full-screen formats end to end: an ad loads from the devserver, is presented in a
// window, and its delegate hears the episode; a rewarded ad grants once.
#include <gtest/gtest.h>

#include <mutex>

#include "DisplayInput.h"
#include "PageRoadSupport.h"
#include "TestAnalyticsProvider.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/start/GADMobileAds.h"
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
#include "ads/render/monitors/GADAdCloseMonitor.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewController.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/preload/GADPreloadCacheItem.h"
#include "ads/request/preload/GADPreloadConfiguration.h"
#include "ads/request/render/GADAdRendering.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/window/DesktopWindow.h"

using platform::Value;
using namespace pageroad;

namespace {

using Names = std::vector<std::string>;

// Keeps the callbacks in the order they arrive, so a test can compare the whole sequence: a
// missing, doubled or misplaced callback then fails the comparison just as a wrong one does. The
// record grows until the delegate is dropped, so later expectations in a test list the earlier
// calls too.
class RecordingDelegate : public GADFullScreenContentDelegate {
public:
    void adWillPresentFullScreenContent(GADFullScreenPresentingAd& ad) override { note("will present", ad); }
    void adWillDismissFullScreenContent(GADFullScreenPresentingAd& ad) override { note("will dismiss", ad); }
    void adDidDismissFullScreenContent(GADFullScreenPresentingAd& ad) override { note("did dismiss", ad); }
    void adDidRecordClick(GADFullScreenPresentingAd& ad) override { note("did record click", ad); }
    // A failure adds to the shared record and also to errors, so the indexes of the two differ. In
    // the interstitial test "did fail" is calls[1], while its error is errors[0].
    void didFailToPresentFullScreenContentWithError(GADFullScreenPresentingAd& ad, const platform::Error& error) override {
        note("did fail", ad);
        errors.push_back(error);
    }
    // Appends to calls and ads together, so calls[i] and ads[i] describe the same callback. New
    // callbacks should go through here to keep the two the same length.
    void note(const char* call, GADFullScreenPresentingAd& ad) {
        calls.push_back(call);
        ads.push_back(&ad);
    }
    Names calls;
    // Addresses for identity checks against ad.get(). They own nothing and are not dereferenced,
    // so an entry must be compared while the ad is still held by the test.
    std::vector<const GADFullScreenPresentingAd*> ads;
    std::vector<platform::Error> errors;
};

// Gives a test a foreground window with an empty root controller to present from, a load that
// blocks until the ad server has answered, and, where asked for, a real desktop window for clicks
// through the X server. Tests without the desktop window drive the controls directly.
class FullScreenFormats : public ::testing::Test {
protected:
    // The devserver is chosen before anything can load. The root controller is essential: the
    // tests present from it, and shownController() looks for the ad in what it presents.
    void SetUp() override {
        pointAtDevserver();
        auto scene = platform::UIWindowScene::make();
        scene->setActivationState(platform::UISceneActivationState::ForegroundActive);
        window_ = platform::UIWindow::makeWithWindowScene(scene);
        window_->setRootViewController(platform::UIViewController::make());
        window_->makeKeyAndVisible();
    }
    // The application delegate and the settings belong to the whole process, so a test that
    // changed them, as the landscape one does with both, would otherwise alter the tests after it.
    // The desktop window shows window_, so it stops before window_ is hidden; it is null in tests
    // that never asked for it.
    void TearDown() override {
        if (desktop_) desktop_->stop();
        desktop_.reset();
        platform::UIApplication::sharedApplication()->setDelegate(nullptr);
        GADSettings::sharedInstance()->resetToDefaults();
        window_->setHidden(true);
    }
    // Without an answer, the ad server's own choice for the format.
    template <typename Ad>
    std::shared_ptr<Ad> load(const std::string& adUnit, std::optional<std::string> answer = "interstitial") {
        // The answer is stored under the ad unit before the load starts, so the request finds it
        // in place. The unit and answer are pasted into the JSON unescaped and must hold no quotes
        // or backslashes. With std::nullopt nothing is posted.
        if (answer) {
            control("POST", "/adserver/control/answer", R"({"ad_unit": ")" + adUnit + R"(", "answer": ")" + *answer + R"("})");
        }
        // Shared with the completion, which may come after a wait that gave up.
        struct Outcome {
            bool done = false;
            std::shared_ptr<Ad> ad;
            std::optional<platform::Error> error;
        };
        auto outcome = std::make_shared<Outcome>();
        Ad::loadWithAdUnitID(adUnit, nullptr, [outcome](std::shared_ptr<Ad> ad, std::optional<platform::Error> error) {
            outcome->ad = ad;
            outcome->error = error;
            outcome->done = true;
        });
        // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function
        // that returns a value. After a timeout or an error the result is normally null, so
        // callers check it with ASSERT_TRUE before using it.
        EXPECT_TRUE(waitFor([&] { return outcome->done; }));
        // The streamed message is evaluated when the expectation fails, which is when error holds
        // a value, so the dereference does not touch an empty optional.
        EXPECT_FALSE(outcome->error) << outcome->error->localizedDescription();
        return outcome->ad;
    }
    // Null both when nothing is presented and when the presented controller is of another class,
    // which lets waits poll it. It looks at window_ alone: an ad presented from another window's
    // controller is not found here.
    std::shared_ptr<GADFullScreenAdViewController> shownController() const {
        return std::dynamic_pointer_cast<GADFullScreenAdViewController>(
            window_->rootViewController()->presentedViewController());
    }

    // The window on the desktop, as a person sees it; its pages are clicked through the X server.
    void showInDesktopWindow() {
        desktop_ = platform::DesktopWindow::make(window_, {});
        ASSERT_TRUE(desktop_) << "no display: run under xvfb-run";
        desktop_->start();
    }
    // A person's click, through the X server, at the centre of a view.
    bool clickOn(const platform::UIView& view) {
        // A null target view converts to window coordinates, which is what the click helper is
        // given. The frame is read at the moment of the click, so the view must have stopped
        // moving by then.
        const auto frame = view.convertRectToView(view.bounds(), nullptr);
        return webtest::clickOnDesktopWindow(CGRectGetMidX(frame), CGRectGetMidY(frame));
    }
    // A person's click on the shown creative's link, once its page lies in the desktop window.
    void clickTheCreativesLink();
    // The application goes to the background and comes back: every scene of the process does
    // (earlier tests' scenes stay connected and foreground).
    void leaveAndReturn() {
        const auto scenes = platform::UIApplication::sharedApplication()->connectedScenes();
        // All scenes go to the background before the first one returns. Done in a single loop,
        // another scene would still be in the foreground at each step, and the process as a whole
        // would never have left.
        for (const auto& scene : scenes) scene->setActivationState(platform::UISceneActivationState::Background);
        for (const auto& scene : scenes) scene->setActivationState(platform::UISceneActivationState::ForegroundActive);
    }

    std::shared_ptr<platform::UIWindow> window_;
    // Null until showInDesktopWindow() has run. Being declared after window_, it is also destroyed
    // before it.
    std::shared_ptr<platform::DesktopWindow> desktop_;
};

}  // namespace

// One ad object goes through its whole life: shown, refused when presented a second time, then
// closed. The refusal comes while the ad is on screen, so the test also proves that it leaves the
// shown ad and its later callbacks intact.
TEST_F(FullScreenFormats, AnInterstitialIsShownAndClosedByItsCloseButton) {
    auto ad = load<GADInterstitialAd>("e2e-interstitial");
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->adUnitID(), std::optional<std::string>("e2e-interstitial"));
    auto delegate = std::make_shared<RecordingDelegate>();
    ad->setFullScreenContentDelegate(delegate);

    bool presented = false;
    GADObserverCollection observers;
    // Registered before the ad is presented, since a notification posted earlier than the
    // registration would be missed. It listens for any object, which is enough here as one ad is
    // presented.
    observers.addObserverForName("com.zivire.mt.presenter.present.did", GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification&) { presented = true; });
    ad->presentFromRootViewController(window_->rootViewController());
    // The controller can be there before its close button has become visible, so both are awaited.
    // The null check comes first and guards the access while nothing is presented yet.
    ASSERT_TRUE(waitFor([&] { return shownController() && shownController()->closeButton()->alpha() == 1.0; }));
    // The second presentation below has to come after the presenter has finished the first, since
    // the expectation about the missing error ping depends on that state.
    ASSERT_TRUE(waitFor([&] { return presented; }));
    EXPECT_EQ(delegate->calls, (Names{"will present"}));
    EXPECT_EQ(shownController()->view()->frame(), window_->bounds()) << "full screen";
    // The first-party renderer's web ad view shows the creative.
    auto webAdView = std::dynamic_pointer_cast<GADWebAdView>(shownController()->adView());
    ASSERT_TRUE(webAdView);
    bool read = false;
    Value text;
    // The script's result comes through a callback, hence the wait. If the script fails, text
    // stays null and the comparison below reports it, instead of the wait running out.
    webAdView->webViewController()->webView()->evaluateJavaScript(
        "document.getElementById('creative').textContent", [&](platform::Result<Value> result) {
            if (result.ok()) text = *result;
            read = true;
        });
    ASSERT_TRUE(waitFor([&] { return read; }));
    EXPECT_EQ(text, Value("Local interstitial"));

    // Presents the same object again. The refusal arrives through the delegate, with code 18, and
    // not as a return value or an exception.
    ad->presentFromRootViewController(window_->rootViewController());
    ASSERT_TRUE(waitFor([&] { return !delegate->errors.empty(); }));
    EXPECT_EQ(delegate->errors[0].code(), 18);
    EXPECT_EQ(delegate->errors[0].localizedDescription(),
              "Presentation Error: Will not present ad because ad object has been used.");
    // A failure once the presenter has presented pings no presentation-error URL.
    ASSERT_TRUE(waitFor([] { return platform::UIApplication::sharedApplication()->runningBackgroundTaskCount() == 0; }));
    const Value pings = control("GET", "/sink/pings");
    ASSERT_TRUE(pings.isArray());
    for (const Value& ping : *pings.asArray()) {
        EXPECT_NE(ping.find("path")->stringValue(), "/sink/ping/presentation-error") << ping.find("query")->stringValue();
    }

    // Sends the action straight to the control, bypassing hit testing, so this test needs no
    // display. The person's click on the button has its own test.
    shownController()->closeButton()->sendActionsForControlEvents(platform::UIControlEventTouchUpInside);
    ASSERT_TRUE(waitFor([&] { return delegate->calls.size() == 4; }));
    // "did fail" stands second because the refused presentation took place between showing and
    // closing. A used ad that also repeated "will present" would break this order.
    EXPECT_EQ(delegate->calls, (Names{"will present", "did fail", "will dismiss", "did dismiss"}));
    for (const auto* told : delegate->ads) EXPECT_EQ(told, ad.get()) << "the application hears of its own ad";
    EXPECT_EQ(window_->rootViewController()->presentedViewController(), nullptr);
}

// The query strings of the pings the devserver recorded on `path`, in arrival order.
std::vector<std::string> recordedPings(const std::string& path) {
    std::vector<std::string> queries;
    auto pings = control("GET", "/sink/pings");
    // An answer that is no array counts as an empty list, so a caller that polls simply tries
    // again. Entries lacking a path or a query are passed over in the same way.
    for (const auto& ping : pings.isArray() ? *pings.asArray() : Value::Array{}) {
        const auto* pingPath = ping.find("path");
        const auto* query = ping.find("query");
        if (pingPath && *pingPath == Value(path) && query) queries.push_back(query->stringValue());
    }
    return queries;
}

// Runs a script in the creative; its value, or null.
Value inCreative(const std::shared_ptr<platform::UIView>& adView, const std::string& script) {
    // Null can mean several things: the view is no web ad view, the script failed, the wait ran
    // out, or the script itself gave null. Callers therefore compare with the exact value they
    // expect and take anything else as not yet.
    auto webView = std::dynamic_pointer_cast<GADWebAdView>(adView);
    if (!webView) return Value();
    bool done = false;
    Value answer;
    webView->webViewController()->webView()->evaluateJavaScript(script, [&](platform::Result<Value> result) {
        if (result.ok()) answer = *result;
        done = true;
    });
    waitFor([&] { return done; });
    return answer;
}

// Finds the link by asking the page where it lies, turns that point into window coordinates and
// clicks there through the X server. The page thus receives real input, unlike a click() made by a
// script.
void FullScreenFormats::clickTheCreativesLink() {
    auto controller = shownController();
    ASSERT_TRUE(controller);
    auto webAdView = std::dynamic_pointer_cast<GADWebAdView>(controller->adView());
    ASSERT_TRUE(webAdView);
    auto page = webAdView->webViewController()->webView();
    // Three things must hold before the position is worth reading: the page's widget is embedded
    // in the desktop window, the presentation has ended so that the view no longer moves, and the
    // link exists in the document. Clicking earlier could land beside it.
    ASSERT_TRUE(waitFor([&] {
        return desktop_->embeddedWidgets() >= 1 && !controller->isBeingPresented() &&
               inCreative(webAdView, "!!document.getElementById('landing')") == Value(true);
    }));
    // Browsers expose an element with an id as a global, so landing is the link itself. The
    // script's last expression is its value, the link's centre: left 20 and width 100 would give x
    // = 70. A failed script gives null, which the next check catches.
    const Value box = inCreative(webAdView, "const r = landing.getBoundingClientRect(); [r.left + r.width / 2, r.top + r.height / 2]");
    ASSERT_TRUE(box.asArray() && box.asArray()->size() == 2);
    // The rectangle is relative to the page's viewport, while the click is made in the window, so
    // the web view's own position has to be added by this conversion.
    const auto link = page->convertPointToView({box.asArray()->at(0).doubleValue(), box.asArray()->at(1).doubleValue()}, nullptr);
    ASSERT_TRUE(webtest::clickOnDesktopWindow(link.x, link.y));
}

// Answers the application's question about supported orientations with one fixed mask, whatever
// window is asked about. This lets a test pin the application to an orientation of its choice.
class OrientationDelegate : public platform::UIApplicationDelegate {
public:
    explicit OrientationDelegate(platform::UIInterfaceOrientationMask mask) : mask_(mask) {}
    // Announces that the optional method below is implemented; the two overrides belong together.
    bool respondsToSupportedInterfaceOrientationsForWindow() const override { return true; }
    platform::UIInterfaceOrientationMask supportedInterfaceOrientationsForWindow(platform::UIApplication&,
                                                                                 platform::UIWindow*) override {
        return mask_;
    }

private:
    platform::UIInterfaceOrientationMask mask_;
};

// The creative grants twice, and the test follows both grants through each outlet: the
// notification is posted twice, while the application's handler, the reward ping and the analytics
// event each come once.
TEST_F(FullScreenFormats, ARewardedCreativeGrantsTheRewardOnce) {
    // The devserver keeps pings across tests, and the reward pings are later compared as a
    // complete list, so older ones have to go first.
    control("POST", "/sink/pings/clear");
    auto ad = load<GADRewardedAd>("e2e-rewarded", std::nullopt);
    ASSERT_TRUE(ad);
    ASSERT_TRUE(ad->adReward());
    EXPECT_EQ(ad->adReward()->type(), "coins");
    EXPECT_EQ(ad->adReward()->amount(), Value(2.5)) << "the amount keeps its fraction";
    // Cleared after the load and before the presentation, so the count of reward events below
    // covers what showing the ad produces.
    measuretest::clearAnalyticsRecord();
    // The content object serves as the notification's sender filter, which keeps grants of other
    // ads out of the list.
    auto content = ad->fullScreenAd()->fullScreenAdContent();
    std::vector<std::string> grantedAmounts;
    GADObserverCollection observers;
    observers.addObserverForName(kGADRewardGrantDidNotification, content, nullptr, [&](const GADNotification& notice) {
        grantedAmounts.push_back(GADRewardInfo::fromNotification(notice).reward->amountString());
    });
    int earned = 0;

    // Given to the ad before it is shown, the verification data reaches the reward ping.
    ad->setServerSideVerificationOptions(GADServerSideVerificationOptions{std::string("user 7"), std::string("level 3")});
    ad->presentFromRootViewController(window_->rootViewController(), [&] { ++earned; });
    // Waiting for the second grant makes the next check meaningful: by then a second reward to the
    // application would have had its chance, yet earned is still 1.
    ASSERT_TRUE(waitFor([&] { return grantedAmounts.size() == 2; })) << "the creative grants when it is shown";
    EXPECT_EQ(grantedAmounts, (Names{"2.5", "2.5"}));
    EXPECT_EQ(earned, 1) << "the application is rewarded once";
    std::vector<std::string> rewardPings;
    ASSERT_TRUE(waitFor([&] { return !(rewardPings = recordedPings("/sink/ping/reward")).empty(); }));
    // One ping for two grants. The values are percent-encoded, so "user 7" arrives as user%207 and
    // "level 3" as level%203, and the amount keeps its fraction.
    EXPECT_EQ(rewardPings, (Names{"item=coins&amount=2.5&user=user%207&custom=level%203"}));

    // The first grant reaches the analytics framework once, its amount as an integer.
    ASSERT_TRUE(adstest::waitUntil([] {
        for (const auto& event : measuretest::analyticsRecord().events) {
            if (event.name == "_ar") return true;
        }
        return false;
    }));
    std::vector<measuretest::LoggedEvent> rewardEvents;
    for (const auto& event : measuretest::analyticsRecord().events) {
        if (event.name == "_ar") rewardEvents.push_back(event);
    }
    ASSERT_EQ(rewardEvents.size(), 1u);
    // The amount 2.5 is logged as 2: the fraction is dropped here, although the reward object and
    // the ping keep it. The comparison covers the whole dictionary, so an additional parameter
    // would fail as well.
    EXPECT_EQ(rewardEvents[0].parameters, (Value::Dictionary{{"_ai", Value("e2e-rewarded")},
                                                             {"reward_type", Value("coins")},
                                                             {"reward_value", Value(2)}}));
    shownController()->closeButton()->sendActionsForControlEvents(platform::UIControlEventTouchUpInside);
    ASSERT_TRUE(waitFor([&] { return window_->rootViewController()->presentedViewController() == nullptr; }));
    // Closing the ad must not grant the reward again.
    EXPECT_EQ(earned, 1);
}

// A person's click on the creative's link, in the desktop window, is one click that every
// format's delegate hears as its own ad's.
TEST_F(FullScreenFormats, APersonsClickOnTheCreativeIsRecordedOnceForTheFormatsDelegate) {
    // A navigation counts as a click from the moment the page has loaded.
    setSettings({{"force_web_view_load", Value("0")}});
    showInDesktopWindow();
    // Runs the same episode for ads of unrelated types, with the presenting call passed in because
    // its signature differs by format. A failed ASSERT leaves just this lambda, so the remaining
    // formats are still tried.
    auto clickThrough = [&](auto ad, auto present) {
        ASSERT_TRUE(ad);
        auto delegate = std::make_shared<RecordingDelegate>();
        ad->setFullScreenContentDelegate(delegate);
        present(*ad);
        ASSERT_TRUE(waitFor([&] { return shownController() != nullptr; }));
        clickTheCreativesLink();
        // Waits for at least two calls, not exactly two, so that a surplus callback shows up as a
        // wrong list in the next line and not as a wait that ran out.
        ASSERT_TRUE(waitFor([&] { return delegate->calls.size() >= 2; })) << "no click heard";
        EXPECT_EQ(delegate->calls, (Names{"will present", "did record click"}));
        for (const auto* told : delegate->ads) EXPECT_EQ(told, ad.get()) << "the application hears of its own ad";
        shownController()->closeButton()->sendActionsForControlEvents(platform::UIControlEventTouchUpInside);
        ASSERT_TRUE(waitFor([&] { return delegate->calls.size() >= 4; }));
        EXPECT_EQ(delegate->calls, (Names{"will present", "did record click", "will dismiss", "did dismiss"}));
        // The next format presents from the same root controller, and until this one is gone
        // shownController() would return the old ad.
        ASSERT_TRUE(waitFor([&] { return window_->rootViewController()->presentedViewController() == nullptr; }));
    };
    {
        SCOPED_TRACE("interstitial");
        clickThrough(load<GADInterstitialAd>("e2e-click-interstitial"),
                     [&](GADInterstitialAd& ad) { ad.presentFromRootViewController(window_->rootViewController()); });
    }
    {
        SCOPED_TRACE("rewarded");
        // The rewarded format takes a reward handler as its second argument; none is needed to
        // test clicks.
        clickThrough(load<GADRewardedAd>("e2e-click-rewarded"),
                     [&](GADRewardedAd& ad) { ad.presentFromRootViewController(window_->rootViewController(), nullptr); });
    }
    {
        SCOPED_TRACE("app open");
        clickThrough(load<GADAppOpenAd>("e2e-click-app-open"),
                     [&](GADAppOpenAd& ad) { ad.presentFromRootViewController(window_->rootViewController()); });
    }
}

// Coming back to the application after a person's click took them out of the ad leaves the ad on
// screen; coming back after leaving for anything else closes it.
TEST_F(FullScreenFormats, ReturningFromAPersonsClickOutKeepsTheAdReturningOtherwiseClosesIt) {
    setSettings({{"force_web_view_load", Value("0")}});
    showInDesktopWindow();
    auto ad = load<GADInterstitialAd>("e2e-click-out");
    ASSERT_TRUE(ad);
    auto delegate = std::make_shared<RecordingDelegate>();
    ad->setFullScreenContentDelegate(delegate);
    ad->presentFromRootViewController(window_->rootViewController());
    ASSERT_TRUE(waitFor([&] { return shownController() != nullptr; }));
    const auto controller = shownController();
    // The list of opened URLs belongs to the shared application and may already hold entries from
    // earlier tests, so the click is recognised by growth: with 2 entries before, a third one
    // tells.
    const size_t openedBefore = platform::UIApplication::sharedApplication()->openedURLs().size();
    clickTheCreativesLink();
    // The click must have led out of the ad before the application leaves, or the return would not
    // be one from a click.
    ASSERT_TRUE(waitFor([&] { return platform::UIApplication::sharedApplication()->openedURLs().size() > openedBefore; }))
        << "the click opened nothing";

    leaveAndReturn();
    // A dismissal would come from the intermission's own queue: given its time, none comes.
    waitFor([&] { return delegate->calls.size() > 2; }, 2);
    EXPECT_EQ(delegate->calls, (Names{"will present", "did record click"}));
    // Compares with the controller seen before leaving, so an ad that was closed and replaced
    // would not pass.
    EXPECT_EQ(window_->rootViewController()->presentedViewController(), controller);

    // No click precedes this second departure, so the ad closes: one click excuses one return, not
    // all later ones.
    leaveAndReturn();
    ASSERT_TRUE(waitFor([&] { return delegate->calls.size() == 4; }));
    EXPECT_EQ(delegate->calls, (Names{"will present", "did record click", "will dismiss", "did dismiss"}));
    EXPECT_TRUE(waitFor([&] { return window_->rootViewController()->presentedViewController() == nullptr; }));
}

// A person's click on the close button, in the desktop window, closes the ad: the delegate hears
// the dismissal and the close is reported as the close button's.
TEST_F(FullScreenFormats, APersonsClickOnTheCloseButtonClosesTheAdAsTheDefaultClose) {
    showInDesktopWindow();
    auto ad = load<GADInterstitialAd>("e2e-close-click");
    ASSERT_TRUE(ad);
    auto delegate = std::make_shared<RecordingDelegate>();
    ad->setFullScreenContentDelegate(delegate);
    Names closeReasons;
    GADObserverCollection observers;
    // Delivered on the main queue, so closeReasons is written on the same thread that the test
    // reads it from. The content object limits it to this ad's closing.
    observers.addObserverForName(kGADAdCloseWillNotification, ad->fullScreenAd()->fullScreenAdContent(),
                                 platform::OperationQueue::mainQueue(), [&](const GADNotification& notice) {
                                     closeReasons.push_back(notice.userInfo.at("ad_close_reason").stringValue());
                                 });
    ad->presentFromRootViewController(window_->rootViewController());
    // The click goes to a point in the window and not to the control, so the button must be at its
    // final place, fully visible, and the embedded page already in the window.
    ASSERT_TRUE(waitFor([&] {
        auto shown = shownController();
        return shown && !shown->isBeingPresented() && shown->closeButton()->alpha() == 1.0 && desktop_->embeddedWidgets() >= 1;
    }));
    ASSERT_TRUE(clickOn(*shownController()->closeButton()));
    ASSERT_TRUE(waitFor([&] { return delegate->calls.size() == 3; })) << "the ad stayed";
    EXPECT_EQ(delegate->calls, (Names{"will present", "will dismiss", "did dismiss"}));
    EXPECT_TRUE(waitFor([&] { return window_->rootViewController()->presentedViewController() == nullptr; }));
    // The notification travels through a queue of its own and can arrive after the delegate's
    // calls, so it needs a separate wait.
    ASSERT_TRUE(waitFor([&] { return !closeReasons.empty(); }));
    EXPECT_EQ(closeReasons, (Names{"default_close"}));
}

// The controller the application presents from is the one that shows the ad, even when it is not
// the key window's.
TEST_F(FullScreenFormats, TheAdIsShownByTheControllerItIsPresentedFrom) {
    auto ad = load<GADInterstitialAd>("e2e-given-controller");
    ASSERT_TRUE(ad);
    auto other = platform::UIWindow::makeWithWindowScene(window_->windowScene());
    other->setRootViewController(platform::UIViewController::make());
    // Unhiding shows the window without making it key, so window_ remains the key window. That is
    // the difference the test depends on.
    other->setHidden(false);
    ad->presentFromRootViewController(other->rootViewController());
    ASSERT_TRUE(waitFor([&] { return other->rootViewController()->presentedViewController() != nullptr; }));
    // shownController() looks at window_ alone, so the cast is repeated here for the other window.
    auto shown = std::dynamic_pointer_cast<GADFullScreenAdViewController>(other->rootViewController()->presentedViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(window_->rootViewController()->presentedViewController(), nullptr);
    ASSERT_TRUE(waitFor([&] { return shown->closeButton()->alpha() == 1.0; }));
    shown->closeButton()->sendActionsForControlEvents(platform::UIControlEventTouchUpInside);
    EXPECT_TRUE(waitFor([&] { return other->rootViewController()->presentedViewController() == nullptr; }));
    // TearDown hides just the fixture's own window; this one has to be hidden by the test.
    other->setHidden(true);
}

TEST_F(FullScreenFormats, ALandscapeCreativeIsTurnedAndClosesItself) {
    // The application allows a single orientation, which the creative does not share, so the ad
    // has to be turned by force. The delegate is set before the load and the presentation, so that
    // both happen under this restriction.
    platform::UIApplication::sharedApplication()->setDelegate(std::make_shared<OrientationDelegate>(2));
    setSettings({{"force_orientation_no_multiscene", Value("1")}, {"check_orientation_at_presentation", Value("0")}});
    auto ad = load<GADInterstitialAd>("e2e-actions", "interstitial_actions");
    ASSERT_TRUE(ad);
    auto delegate = std::make_shared<RecordingDelegate>();
    ad->setFullScreenContentDelegate(delegate);
    Names closeReasons;
    GADObserverCollection observers;
    // Posted from the close monitor's own queue; heard on the main one.
    observers.addObserverForName(kGADAdCloseWillNotification, ad->fullScreenAd()->fullScreenAdContent(),
                                 platform::OperationQueue::mainQueue(), [&](const GADNotification& notice) {
                                     closeReasons.push_back(notice.userInfo.at("ad_close_reason").stringValue());
                                 });

    ad->presentFromRootViewController(window_->rootViewController());
    ASSERT_TRUE(waitFor([&] { return shownController() != nullptr; }));
    auto controller = shownController();
    EXPECT_EQ(controller->forcedAdOrientation(), 3) << "landscape left in a portrait application";
    // Told portrait when its page loaded, then turned once the ad is on screen.
    // The resize script fires the event again when the page's size follows the turn within its
    // watch, which depends on how fast the page lays itself out. A script that found no answer
    // (null) is no sign of the turn either.
    const std::string seen = "JSON.stringify(window.orientations)";
    Value orientations;
    EXPECT_TRUE(waitFor([&] {
        // The page's list is read as JSON text, which allows one plain comparison: [0,90] means
        // portrait first and then the turn. A list still at [0] matches neither accepted value,
        // and the wait goes on.
        orientations = inCreative(controller->adView(), seen);
        return orientations == Value("[0,90]") || orientations == Value("[0,90,90]");
    })) << orientations.stringValue();
    EXPECT_EQ(inCreative(controller->adView(), "window.orientation"), Value(90));

    // The page closes the ad itself here, so the reason reported below is "custom_close", where
    // the close button gives "default_close".
    inCreative(controller->adView(), "document.getElementById('close').click()");
    ASSERT_TRUE(waitFor([&] { return delegate->calls.size() == 3; }));
    EXPECT_EQ(delegate->calls, (Names{"will present", "will dismiss", "did dismiss"}));
    EXPECT_EQ(window_->rootViewController()->presentedViewController(), nullptr);
    ASSERT_TRUE(waitFor([&] { return !closeReasons.empty(); }));
    EXPECT_EQ(closeReasons, (Names{"custom_close"}));
}

namespace {

// The signals the ad server received with the last request for the ad unit.
Value sentSignals(const std::string& adUnit) {
    // The loop does not stop at a match, so a later request for the same ad unit replaces an
    // earlier one. Null means that no request for the unit carrying signals was found.
    Value sent;
    auto requests = control("GET", "/adserver/control/requests");
    for (const auto& entry : requests.isArray() ? *requests.asArray() : Value::Array{}) {
        const auto* unit = entry.find("ad_unit");
        const auto* signals = entry.find("signals");
        if (unit && *unit == Value(adUnit) && signals) sent = *signals;
    }
    return sent;
}

// Its "ad_types" signal.
Value sentAdTypes(const std::string& adUnit) {
    // Kept in a local because find() hands back a pointer into it; searching a temporary would
    // leave the pointer dangling by the next line.
    const Value signals = sentSignals(adUnit);
    const Value* adTypes = signals.find("ad_types");
    return adTypes ? *adTypes : Value();
}

}  // namespace

// One request, preset to "banner", is passed through all four formats in turn. Because it is
// shared, a format that wrote its own type into it would be caught by the check that ends the
// round, before the next one starts.
TEST_F(FullScreenFormats, EachFormatAsksForItsOwnAdTypeOnACopyOfTheRequest) {
    auto request = std::make_shared<GADRequest>();
    request->setAdTypes(GADRequest::Strings{"banner"});
    struct Case {
        const char* adUnit;
        std::function<void(const std::shared_ptr<GADRequest>&, std::function<void(std::string)>)> load;
        const char* adTypes;
        bool markedRewarded;
    };
    // The load's error text; empty when an ad came.
    auto loaded = [](std::function<void(std::string)> done) {
        // Generic in the ad's type, so a single adapter fits the completions of all four classes.
        // An ad wins over an error: the text is empty whenever an ad came, and a completion with
        // neither still yields a text, so it cannot pass for success.
        return [done](auto ad, std::optional<platform::Error> error) {
            done(ad ? std::string() : error ? error->localizedDescription() : std::string("no ad and no error"));
        };
    };
    // Expected signals by format. The rewarded mark belongs to the rewarded format alone; the
    // rewarded interstitial must not carry it, despite its name.
    const Case cases[] = {
        {"e2e-types-interstitial",
         [&](auto request, auto done) { GADInterstitialAd::loadWithAdUnitID("e2e-types-interstitial", request, loaded(done)); },
         R"(["interstitial"])", false},
        {"e2e-types-rewarded",
         [&](auto request, auto done) { GADRewardedAd::loadWithAdUnitID("e2e-types-rewarded", request, loaded(done)); },
         R"(["rewarded"])", true},
        {"e2e-types-rewarded-interstitial",
         [&](auto request, auto done) {
             GADRewardedInterstitialAd::loadWithAdUnitID("e2e-types-rewarded-interstitial", request, loaded(done));
         },
         R"(["rewarded_interstitial"])", false},
        {"e2e-types-app-open",
         [&](auto request, auto done) { GADAppOpenAd::loadWithAdUnitID("e2e-types-app-open", request, loaded(done)); },
         R"(["app_open_ad"])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adUnit);
        control("POST", "/adserver/control/answer", std::string(R"({"ad_unit": ")") + c.adUnit + R"(", "answer": "interstitial"})");
        // Shared with the completion, which may come after a wait that gave up.
        auto failure = std::make_shared<std::optional<std::string>>();
        c.load(request, [failure](std::string error) { *failure = error; });
        ASSERT_TRUE(waitFor([&] { return failure->has_value(); }));
        // Two dereferences, one for the shared pointer and one for the optional, which the wait
        // above has shown to hold a value.
        EXPECT_EQ(**failure, "");
        EXPECT_EQ(sentAdTypes(c.adUnit), *Value::fromJSON(c.adTypes));
        const Value signals = sentSignals(c.adUnit);
        const Value* rewardedMark = signals.find("is_rewarded_ad");
        if (c.markedRewarded) {
            EXPECT_TRUE(rewardedMark && *rewardedMark == Value(true));
        } else {
            // The signal has to be absent altogether; being sent as false would fail too.
            EXPECT_FALSE(rewardedMark);
        }
        EXPECT_EQ(request->adTypes(), std::optional<GADRequest::Strings>(GADRequest::Strings{"banner"}))
            << "the caller's request is never changed";
    }
}

TEST_F(FullScreenFormats, TheInterstitialRequestCarriesTheAreaItMayUse) {
    // The ad itself is dropped at once. The load serves to make the ad server record a request,
    // whose signals are then examined.
    ASSERT_TRUE(load<GADInterstitialAd>("e2e-display-area"));
    const Value sent = sentSignals("e2e-display-area");
    ASSERT_TRUE(sent.isDictionary());
    const Value* bounds = sent.find("ad_bounds");
    ASSERT_TRUE(bounds);
    // The window's controller's view: the whole 390 x 844 screen.
    EXPECT_EQ(*bounds, *Value::fromJSON(R"({"x": 0, "y": 0, "width": 390, "height": 844})"));
}

TEST_F(FullScreenFormats, AnInvalidAdStringFailsLaterWithCode21) {
    std::optional<platform::Error> failure;
    bool called = false;
    // The string is handed in directly, so no answer has to be arranged with the ad server. The
    // locals captured by reference stay alive because the test waits for the completion.
    GADInterstitialAd::loadWithAdResponseString("not an ad string", [&](auto ad, std::optional<platform::Error> error) {
        EXPECT_EQ(ad, nullptr);
        failure = error;
        called = true;
    });
    // Checked before the test waits for anything. A caller can thus finish its own setup after the
    // load call, even when the string is rejected.
    EXPECT_FALSE(called) << "never inside the load call";
    ASSERT_TRUE(waitFor([&] { return called; }));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), 21);
    EXPECT_EQ(failure->localizedDescription(), "The ad string could not be loaded because it was invalid.");
}

TEST_F(FullScreenFormats, ThePreloadCacheLoadsTheClassesByName) {
    // The lookup below goes by class name, so the classes have to be in the registry first.
    GADInterstitialAd::registerClass();
    GADRewardedAd::registerClass();
    GADAppOpenAd::registerClass();
    for (const char* name : {"GADInterstitialAd", "GADRewardedAd", "GADAppOpenAd"}) {
        SCOPED_TRACE(name);
        // Reaches the loader through the name and the selector alone, without the static type, so
        // the ad comes back as a plain platform::Object and its class has to be checked by name.
        auto load = platform::ClassRegistry::shared().classMethod<GADFullScreenAdLoadMethod>(name, kGADFullScreenAdLoadSelector);
        ASSERT_TRUE(load);
        const std::string adUnit = std::string("e2e-preload-") + name;
        control("POST", "/adserver/control/answer", R"({"ad_unit": ")" + adUnit + R"(", "answer": "interstitial"})");
        std::shared_ptr<platform::Object> loaded;
        bool done = false;
        // The error is not kept: a failed load shows as the missing ad checked below.
        load(adUnit, nullptr, [&](std::shared_ptr<platform::Object> ad, std::optional<platform::Error>) {
            loaded = ad;
            done = true;
        });
        ASSERT_TRUE(waitFor([&] { return done; }));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->className(), name);
    }
}

// Each class asks the preload cache for its own format (interstitial 1, rewarded 2, app open 6)
// and hands out the preloaded ad as itself.
TEST_F(FullScreenFormats, EachClassFindsOnlyItsOwnFormatsPreloadedAds) {
    GADInterstitialAd::registerClass();
    GADRewardedAd::registerClass();
    GADAppOpenAd::registerClass();
    const std::string interstitialUnit = "e2e-preloaded-interstitial";
    const std::string rewardedUnit = "e2e-preloaded-rewarded";
    const std::string appOpenUnit = "e2e-preloaded-app-open";
    // All answers are arranged before preloading starts, because from then on the requests are out
    // of the test's hands.
    for (const std::string& unit : {interstitialUnit, rewardedUnit, appOpenUnit}) {
        control("POST", "/adserver/control/answer", R"({"ad_unit": ")" + unit + R"(", "answer": "interstitial"})");
    }
    GADMobileAds::sharedInstance().preloadWithConfigurations(
        {std::make_shared<GADPreloadConfiguration>(interstitialUnit, 1),
         std::make_shared<GADPreloadConfiguration>(rewardedUnit, 2),
         std::make_shared<GADPreloadConfiguration>(appOpenUnit, 6)},
        nullptr);
    // All three ads have to be in the cache before the refusals are checked. Otherwise a false
    // below could mean that the ad had not arrived yet, and not that its format did not match.
    ASSERT_TRUE(waitFor([&] {
        return GADInterstitialAd::isPreloadedAdAvailable(interstitialUnit) && GADRewardedAd::isPreloadedAdAvailable(rewardedUnit) &&
               GADAppOpenAd::isPreloadedAdAvailable(appOpenUnit);
    }));
    for (const std::string& unit : {rewardedUnit, appOpenUnit}) EXPECT_FALSE(GADInterstitialAd::isPreloadedAdAvailable(unit)) << unit;
    for (const std::string& unit : {interstitialUnit, appOpenUnit}) EXPECT_FALSE(GADRewardedAd::isPreloadedAdAvailable(unit)) << unit;
    for (const std::string& unit : {interstitialUnit, rewardedUnit}) EXPECT_FALSE(GADAppOpenAd::isPreloadedAdAvailable(unit)) << unit;
    // Asks for an ad that is known to be there, through the wrong class. The correct lookups
    // follow afterwards and succeed, so these attempts must not use up the cached ads.
    EXPECT_FALSE(GADRewardedAd::preloadedAdWithAdUnitID(interstitialUnit));
    EXPECT_FALSE(GADAppOpenAd::preloadedAdWithAdUnitID(rewardedUnit));
    EXPECT_FALSE(GADInterstitialAd::preloadedAdWithAdUnitID(appOpenUnit));

    auto interstitial = GADInterstitialAd::preloadedAdWithAdUnitID(interstitialUnit);
    ASSERT_TRUE(interstitial);
    EXPECT_EQ(interstitial->className(), "GADInterstitialAd");
    auto rewarded = GADRewardedAd::preloadedAdWithAdUnitID(rewardedUnit);
    ASSERT_TRUE(rewarded);
    EXPECT_EQ(rewarded->className(), "GADRewardedAd");
    auto appOpen = GADAppOpenAd::preloadedAdWithAdUnitID(appOpenUnit);
    ASSERT_TRUE(appOpen);
    EXPECT_EQ(appOpen->className(), "GADAppOpenAd");
    // The shared instance outlives the test, so it is left with an empty list of configurations
    // instead of this test's three.
    GADMobileAds::sharedInstance().preloadWithConfigurations({}, nullptr);
}

// The two rewarded formats differ before the application sets anything: one already holds options,
// the other reports none. Code that treats both alike has to handle the empty optional.
TEST_F(FullScreenFormats, VerificationOptionsOfTheRewardedFormats) {
    auto rewardedInterstitial = load<GADRewardedInterstitialAd>("e2e-ssv-ri");
    ASSERT_TRUE(rewardedInterstitial);
    EXPECT_TRUE(rewardedInterstitial->serverSideVerificationOptions().has_value()) << "never none";
    auto rewarded = load<GADRewardedAd>("e2e-ssv-rewarded");
    ASSERT_TRUE(rewarded);
    EXPECT_FALSE(rewarded->serverSideVerificationOptions().has_value()) << "none until set";
}

// The class has a loading method of its own and returns its own type, yet the ad server sees an
// ordinary interstitial request.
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

// The load itself succeeds at the server, but the answer is of another format. The completion then
// gets an error and no ad, and the message names the class that was received.
TEST_F(FullScreenFormats, ABannerAnsweringAnInterstitialRequestIsRefused) {
    control("POST", "/adserver/control/answer", R"({"ad_unit": "e2e-wrong-format", "answer": "banner"})");
    std::optional<platform::Error> failure;
    bool done = false;
    GADInterstitialAd::loadWithAdUnitID("e2e-wrong-format", nullptr,
                                        [&](std::shared_ptr<GADInterstitialAd> ad, std::optional<platform::Error> error) {
                                            EXPECT_EQ(ad, nullptr);
                                            failure = error;
                                            done = true;
                                        });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), 11);
    EXPECT_EQ(failure->localizedDescription(), "Received invalid ad type for the interstitial ad request. Ad: GADBannerAd");
}

TEST_F(FullScreenFormats, EachFormatTakesItsOwnStackingSetting) {
    struct Case {
        const char* name;
        // The values given to the two settings, and at the same time the
        // blockStackedPresentation() expected of the formats that follow them.
        bool interstitial, appOpen;
    };
    // The two settings are always opposite, so a format that reads the wrong one fails. In case
    // "ri" the interstitial and both rewarded formats block stacking and app open does not; in
    // case "a" it is the other way round.
    const Case cases[] = {{"ri", true, false}, {"a", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the loads, so the ads are created under this case's values. Both keys are
        // written each time, which overrides what the previous case left.
        GADSettings::sharedInstance()->addEntriesFromDictionary(
            {{"block_stack_ri", Value(c.interstitial)}, {"block_stack_a", Value(c.appOpen)}});
        // The case's name becomes part of the ad unit, for example "e2e-stack-interstitial-ri", so
        // the cases do not share units or their arranged answers.
        auto interstitial = load<GADInterstitialAd>(std::string("e2e-stack-interstitial-") + c.name);
        auto appOpen = load<GADAppOpenAd>(std::string("e2e-stack-app-open-") + c.name);
        auto rewarded = load<GADRewardedAd>(std::string("e2e-stack-rewarded-") + c.name);
        auto rewardedInterstitial = load<GADRewardedInterstitialAd>(std::string("e2e-stack-ri-") + c.name);
        ASSERT_TRUE(interstitial && appOpen && rewarded && rewardedInterstitial);
        EXPECT_EQ(interstitial->fullScreenAd()->blockStackedPresentation(), c.interstitial);
        // The rewarded formats have no setting of their own here: they follow the interstitial's,
        // and app open alone follows block_stack_a.
        EXPECT_EQ(rewarded->fullScreenAd()->blockStackedPresentation(), c.interstitial);
        EXPECT_EQ(rewardedInterstitial->fullScreenAd()->blockStackedPresentation(), c.interstitial);
        EXPECT_EQ(appOpen->fullScreenAd()->blockStackedPresentation(), c.appOpen);
    }
}
