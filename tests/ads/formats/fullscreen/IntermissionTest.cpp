// Presenting through the presenter functions and the episodes the intermissions make of it.
#include <gtest/gtest.h>

#include "FullScreenTest.h"
#include "ads/core/app/GADApplicationStateEvents.h"
#include "ads/formats/fullscreen/GADFullScreenAdContent.h"
#include "ads/formats/fullscreen/GADIntermission.h"
#include "ads/formats/fullscreen/GADIntermissionStateMonitor.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/formats/fullscreen/GADViewControllerPresenter.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"

namespace {

using namespace platform;
using adstest::ScriptedPresenter;
using Names = std::vector<std::string>;

// Presents and dismisses through the presenter functions and checks the notices, idle timer and
// active ad formats that follow. SetUp fetches the shared intermission, makes a window whose root
// controller serves as the place to present from, and then empties the records. A
// ScriptedPresenter stops halfway until the test finishes it, so present() and dismiss() run a
// whole step while single calls show the state in between. Tests with real view controllers call
// settle() to let UIKit complete. The intermission is shared, so a test has to take its presenters
// off screen again, which TearDown checks.
class Intermission : public adstest::FullScreenTest {
protected:
    void SetUp() override {
        FullScreenTest::SetUp();
        shared_ = GADIntermission::sharedInstance();
        window_ = makeWindow(makeScene());
        // Comes after the window is made, so the tests that compare whole lists of notices see
        // only what they caused themselves.
        clearRecords();
    }
    void TearDown() override {
        EXPECT_FALSE(shared_->active()) << "a test left a presenter on screen";
        FullScreenTest::TearDown();
    }
    // The context is made under the root context for this ad, so a test can check that a presenter
    // took its context from the ad.
    static std::shared_ptr<GADAdContent> makeAd(long format) {
        return std::make_shared<GADFullScreenAdContent>(GADEventContext::make(GADEventContext::rootContext(), "ad"),
                                                        format, nullptr);
    }
    // On return the presentation is complete. A null ad is allowed and stands for a presentation
    // without an ad; a test that needs the state between start and finish calls
    // GADPresentWithPresenter itself.
    void present(const std::shared_ptr<ScriptedPresenter>& presenter, const std::shared_ptr<Object>& ad) {
        GADPresentWithPresenter(presenter, window_->rootViewController(), ad, nullptr);
        presenter->finishPresenting();
    }
    // GADDismissPresenter only starts the dismissal. The episode can end only after
    // finishRelinquishing(), so both calls are needed to leave nothing on screen.
    void dismiss(const std::shared_ptr<ScriptedPresenter>& presenter) {
        GADDismissPresenter(presenter);
        presenter->finishRelinquishing();
    }

    std::shared_ptr<GADIntermission> shared_;
    std::shared_ptr<UIWindow> window_;
};

TEST_F(Intermission, PlainViewControllerEpisodeIsAnnouncedInOrder) {
    auto shown = UIViewController::make();
    bool presented = false;
    GADPresentViewControllerWithPresenter(shown, window_->rootViewController(), nullptr, [&] { presented = true; });
    // Checked before settle(), so the list holds just what is posted synchronously: both "will"
    // notices, with no "did" and no completion yet.
    EXPECT_EQ(presenterNotices(), (Names{"com.zivire.mt.ad.present.will", "com.zivire.mt.presenter.present.will"}));
    EXPECT_EQ(intermissionNotices(application()), (Names{"com.zivire.mt.intermission.begin.will"}));
    EXPECT_FALSE(shown->view()->isUserInteractionEnabled()) << "no touches while the controller slides in";
    settle();
    EXPECT_TRUE(presented);
    EXPECT_TRUE(shown->view()->isUserInteractionEnabled());
    EXPECT_EQ(presenterNotices().back(), "com.zivire.mt.presenter.present.did");
    EXPECT_EQ(shared_->activeAdFormats(), (std::set<int64_t>{-1})) << "a presentation without an ad";
    EXPECT_TRUE(UIApplication::sharedApplication()->isIdleTimerDisabled());

    // Emptied here so that the dismissal can be compared as a complete list, without the notices
    // of the presentation.
    clearRecords();
    bool dismissed = false;
    GADDismissViewControllerPresenter(shown, [&] { dismissed = true; });
    EXPECT_EQ(presenterNotices(), (Names{"com.zivire.mt.presenter.dismiss.will"}));
    EXPECT_EQ(intermissionNotices(application()), (Names{"com.zivire.mt.intermission.end.will"}));
    settle();
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(presenterNotices(), (Names{"com.zivire.mt.presenter.dismiss.will", "com.zivire.mt.presenter.dismiss.did"}));
    EXPECT_EQ(intermissionNotices(application()),
              (Names{"com.zivire.mt.intermission.end.will", "com.zivire.mt.intermission.end.did"}));
    // The notices alone would not prove that UIKit let go of the controller, so the root is asked
    // as well.
    EXPECT_EQ(window_->rootViewController()->presentedViewController(), nullptr);
    EXPECT_FALSE(UIApplication::sharedApplication()->isIdleTimerDisabled());
}

TEST_F(Intermission, TwoPresentersMakeOneEpisode) {
    auto ad = makeAd(GADAdFormatInterstitial);
    // Made before the first presentation so that it takes part in the episode from its beginning.
    auto adIntermission = GADIntermission::make(ad);
    auto adScreen = std::make_shared<ScriptedPresenter>();
    auto browser = std::make_shared<ScriptedPresenter>();
    present(adScreen, ad);
    present(browser, ad);
    // Two intermissions watch two presenters here. Each announces the beginning only for the first
    // of them, which makes 2; an announcement per presenter would make 4.
    EXPECT_EQ(std::count(announcements.begin(), announcements.end(), "com.zivire.mt.intermission.begin.will"), 2)
        << "one from the shared intermission, one from the ad's";
    EXPECT_EQ(adIntermission->activeAdFormats(), (std::set<int64_t>{1}));

    clearRecords();
    dismiss(browser);
    EXPECT_EQ(presenterNotices(), (Names{"com.zivire.mt.presenter.dismiss.will", "com.zivire.mt.presenter.dismiss.did"}));
    // The browser is gone but adScreen is still up, so the episode goes on: the presenter notices
    // are posted and the intermission's are not.
    EXPECT_TRUE(intermissionNotices(application()).empty());
    dismiss(adScreen);
    const Names ended{"com.zivire.mt.intermission.end.will", "com.zivire.mt.intermission.end.did"};
    EXPECT_EQ(intermissionNotices(application()), ended);
    // The same pair must be found with the ad as the sender, since the ad's own intermission posts
    // there and not on the application.
    EXPECT_EQ(intermissionNotices(static_cast<Object*>(ad.get())), ended);
    EXPECT_FALSE(adIntermission->active());
}

TEST_F(Intermission, AdIntermissionPostsOnTheAdAndHoldsItWhileItLasts) {
    auto ad = makeAd(GADAdFormatRewarded);
    std::weak_ptr<GADAdContent> weakAd = ad;
    auto adIntermission = GADIntermission::make(ad);
    auto presenter = std::make_shared<ScriptedPresenter>();
    present(presenter, ad);
    // Drops the test's own strong reference. From here on the ad lives only if something in the
    // episode holds it.
    ad.reset();
    EXPECT_FALSE(weakAd.expired()) << "held while on screen";
    EXPECT_EQ(shared_->activeAdFormats(), (std::set<int64_t>{2}));

    // Another screen, not this ad's, is no part of the ad's episode.
    auto other = std::make_shared<ScriptedPresenter>();
    present(other, makeAd(GADAdFormatInterstitial));
    dismiss(other);
    // The other interstitial has come and gone. Had it counted for this ad, format 1 would have
    // joined the set, or the notices below would show a second beginning or an end.
    EXPECT_EQ(adIntermission->activeAdFormats(), (std::set<int64_t>{2}));
    // lock() gives an owner that lasts only for this statement, so reading the notices does not
    // keep the ad alive and the expiry check at the end stays meaningful.
    EXPECT_EQ(intermissionNotices(static_cast<Object*>(weakAd.lock().get())),
              (Names{"com.zivire.mt.intermission.begin.will"}));

    clearRecords();
    // The two halves of dismiss() are called apart to look between them: the ad must still exist
    // as sender of the "will" notice, and is let go only once the presenter has finished leaving.
    GADDismissPresenter(presenter);
    EXPECT_EQ(intermissionNotices(static_cast<Object*>(weakAd.lock().get())),
              (Names{"com.zivire.mt.intermission.end.will"}));
    presenter->finishRelinquishing();
    EXPECT_TRUE(weakAd.expired()) << "released when the episode is over";
}

TEST_F(Intermission, PresenterDestroyedOnScreenStillEndsTheEpisode) {
    auto presenter = std::make_shared<ScriptedPresenter>();
    present(presenter, nullptr);
    EXPECT_TRUE(shared_->active());
    clearRecords();
    // Drops the last reference without any dismissal, so the presenter itself announces nothing
    // and the intermission has to notice that it is gone.
    presenter.reset();
    // Runs the pending work before the notices are read, as the end need not be posted inside
    // reset().
    pump();
    EXPECT_EQ(intermissionNotices(application()),
              (Names{"com.zivire.mt.intermission.end.will", "com.zivire.mt.intermission.end.did"}));
    EXPECT_FALSE(shared_->active());
    EXPECT_FALSE(UIApplication::sharedApplication()->isIdleTimerDisabled());
}

TEST_F(Intermission, IdleTimerStateOfTheApplicationIsRestored) {
    // Both starting values are needed. With false alone, an intermission that simply switched the
    // flag off at the end would pass; with true it would lose the application's own setting.
    for (bool original : {false, true}) {
        UIApplication::sharedApplication()->setIdleTimerDisabled(original);
        auto first = std::make_shared<ScriptedPresenter>();
        auto second = std::make_shared<ScriptedPresenter>();
        present(first, nullptr);
        present(second, nullptr);
        EXPECT_TRUE(UIApplication::sharedApplication()->isIdleTimerDisabled());
        // The presenter shown first leaves first, so the flag has to depend on whether any
        // presenter remains and not on which one began the episode.
        dismiss(first);
        EXPECT_TRUE(UIApplication::sharedApplication()->isIdleTimerDisabled()) << "one still on screen";
        dismiss(second);
        EXPECT_EQ(UIApplication::sharedApplication()->isIdleTimerDisabled(), original);
    }
}

TEST_F(Intermission, ForegroundDismissesThePresentersThatAskForIt) {
    struct Case {
        const char* name;
        bool clickedOut;
        const char* closeAfterClick;
        int expectedDismissals;
        // Defaults to false, so only the last row has to name it.
        bool clickOutFailed = false;
    };
    // A click-out excuses the ad from dismissal on the next return: clicked out with "0" gives 0
    // dismissals. Setting close_after_click to "1" brings it back to 1, and so does a failed
    // leave, which cancels the click-out.
    const Case cases[] = {
        {"plain return", false, "0", 1},
        {"return from the ad's click-out", true, "0", 0},
        {"click-out with close_after_click", true, "1", 1},
        // Nothing opened, so the next return is not the ad's doing.
        {"failed click-out", true, "0", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSettings({{"close_after_click", c.closeAfterClick}});
        auto asks = std::make_shared<ScriptedPresenter>();
        asks->dismissOnForeground = true;
        // The control: it does not ask for dismissal, so it must stay on screen in every row.
        auto stays = std::make_shared<ScriptedPresenter>();
        present(asks, nullptr);
        present(stays, nullptr);
        // The order is that of a real click-out: about to leave, perhaps failed, then back in the
        // foreground. The failure has to come before the return to have an effect on it.
        if (c.clickedOut) GADPostNotification(kGADApplicationLeaveWillNotification, std::make_shared<Object>());
        if (c.clickOutFailed) GADPostNotification(kGADApplicationLeaveFailedNotification, std::make_shared<Object>());
        GADPostNotification(kGADAppForegroundWillNotification, std::make_shared<Object>());
        ASSERT_TRUE(adstest::waitUntil([&] { return asks->relinquishCalls == c.expectedDismissals; }));
        // With 0 expected, the wait above is satisfied at once. Running the pending work gives an
        // unwanted dismissal the chance to show before the count is checked again.
        pump();
        EXPECT_EQ(asks->relinquishCalls, c.expectedDismissals);
        EXPECT_EQ(stays->relinquishCalls, 0);
        // A foreground dismissal has already asked the presenter to leave, so it only needs
        // finishing; otherwise the whole dismissal is still to do. Either way the next row starts
        // with an empty screen.
        if (c.expectedDismissals) {
            asks->finishRelinquishing();
        } else {
            dismiss(asks);
        }
        dismiss(stays);
    }
}

TEST_F(Intermission, ForegroundDismissalWaitsForADismissalUnderWay) {
    auto leaving = std::make_shared<ScriptedPresenter>();
    auto asks = std::make_shared<ScriptedPresenter>();
    asks->dismissOnForeground = true;
    present(leaving, nullptr);
    present(asks, nullptr);
    // Only started, not finished, so this presenter is still leaving when the foreground notice
    // arrives.
    GADDismissPresenter(leaving);
    GADPostNotification(kGADAppForegroundWillNotification, std::make_shared<Object>());
    pump();
    // Moves the test's clock on as well, so that a dismissal which was merely delayed by a moment
    // would show up as a call here.
    clock_->advance(0.1);
    EXPECT_EQ(asks->relinquishCalls, 0) << "held while another presenter is leaving";
    leaving->finishRelinquishing();
    ASSERT_TRUE(adstest::waitUntil([&] { return asks->relinquishCalls == 1; }));
    asks->finishRelinquishing();
}

TEST_F(Intermission, CanPresentFromViewControllerRefusals) {
    auto presenting = UIViewController::make();
    // Leaves the root covered by another controller. That gives the "already presenting" row its
    // controller, and the one on top serves as the accepted case.
    window_->rootViewController()->presentViewController(presenting, false);
    settle();
    auto covered = window_->rootViewController();
    struct Case {
        const char* name;
        std::shared_ptr<UIViewController> controller;
        const char* message;
    };
    const Case cases[] = {
        {"nil", nullptr, "Cannot present from a nil view controller."},
        {"already presenting", covered, "The provided view controller is already presenting another view controller."},
        {"in no window", UIViewController::make(), "The provided view controller is not being presented."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        EXPECT_FALSE(GADCanPresentFromViewController(c.controller, &error));
        // Domain and code are the same for the three refusals, so only the message tells a caller
        // which one it got.
        EXPECT_EQ(error.domain(), "com.zivire.vorov");
        EXPECT_EQ(error.code(), 17);
        EXPECT_EQ(error.localizedDescription(), c.message);
    }
    // A null error pointer is accepted from a caller that only wants the answer.
    EXPECT_TRUE(GADCanPresentFromViewController(presenting, nullptr));
    presenting->dismissViewControllerAnimated(false);
    settle();
}

TEST_F(Intermission, DismissingAControllerAlreadyBeingDismissedDoesNothingMore) {
    struct Case {
        // With "1", a controller that UIKit is already dismissing is left alone; with "0", a
        // dismissal of its own is started on top of the one under way.
        const char* checkBeingDismissed;
        bool dismissedAgain;
    };
    for (const Case& c : {Case{"1", false}, Case{"0", true}}) {
        SCOPED_TRACE(c.checkBeingDismissed);
        setSettings({{"check_being_dismissed", c.checkBeingDismissed}});
        auto shown = UIViewController::make();
        GADPresentViewControllerWithPresenter(shown, window_->rootViewController(), nullptr, nullptr);
        settle();
        // Goes straight to UIKit, past the presenter, so the controller is being dismissed without
        // the presenter having started it.
        window_->rootViewController()->dismissViewControllerAnimated(true);
        ASSERT_TRUE(shown->isBeingDismissed());
        bool called = false;
        GADDismissViewController(shown, [&] { called = true; });
        // A dismissal of its own holds the controller's touches until it ends.
        EXPECT_EQ(!shown->view()->isUserInteractionEnabled(), c.dismissedAgain);
        settle();
        if (!c.dismissedAgain) EXPECT_FALSE(called) << "the dismissal under way ends the presentation";
        // The application's own dismissal: the presenter never announced one, so the episode is ended
        // by the dismissal notice of the presenter's owner; here the test ends it itself.
        GADPostNotification(kGADPresenterDismissDidNotification, GADPresenterForViewController(shown));
    }
}

TEST_F(Intermission, SecondPresenterForAControllerIsRefused) {
    auto controller = UIViewController::make();
    auto first = GADViewControllerPresenter::make(controller, nullptr);
    ASSERT_NE(first, nullptr);
    // A controller has at most one presenter. The second request yields null and an error event,
    // and the lookup below still finds the first.
    EXPECT_EQ(GADViewControllerPresenter::make(controller, nullptr), nullptr);
    EXPECT_EQ(errorEvents, (Names{"Tried to create a GADViewControllerPresenter for GADViewControllerPresenter, but it "
                                  "already has one (GADViewControllerPresenter)."}));
    EXPECT_EQ(GADPresenterForViewController(controller), first);
}

TEST_F(Intermission, DismissingAControllerWithoutPresenterIsAnErrorEvent) {
    GADDismissViewControllerPresenter(UIViewController::make(), nullptr);
    ASSERT_EQ(errorEvents.size(), 1u);
    // rfind() with position 0 matches only at the very start, so this compares the prefix and
    // leaves the description of the controller open.
    EXPECT_EQ(errorEvents[0].rfind("Attempting to dismiss a view controller that has no presenter. View controller: ", 0), 0u);
}

TEST_F(Intermission, PresentingWithoutAPresenterStartsNoEpisode) {
    bool completed = false;
    GADPresentWithPresenter(nullptr, window_->rootViewController(), makeAd(GADAdFormatInterstitial), [&] { completed = true; });
    EXPECT_FALSE(shared_->active());
    EXPECT_TRUE(announcements.empty());
    EXPECT_EQ(errorEvents, (Names{"Tried to register a nil presenter (null)."}));
    // The completion is still owed to the caller when there is nothing to present, and it is
    // looked for only after the pending work has run.
    pump();
    EXPECT_TRUE(completed);
}

TEST_F(Intermission, PlainControllerPresenterTakesItsSourcesContext) {
    auto ad = makeAd(GADAdFormatInterstitial);
    auto browser = UIViewController::make();
    GADPresentViewControllerWithPresenter(browser, window_->rootViewController(), ad, nullptr);
    settle();
    // The ad passed as source lends its context to the controller shown from it. Without a source,
    // as with the sheet below, the application's context is used.
    EXPECT_EQ(GADPresenterForViewController(browser)->context(), ad->context());
    GADDismissViewControllerPresenter(browser, nullptr);
    settle();

    auto sheet = UIViewController::make();
    GADPresentViewControllerWithPresenter(sheet, window_->rootViewController(), nullptr, nullptr);
    settle();
    EXPECT_EQ(GADPresenterForViewController(sheet)->context(), GADApplication::sharedInstance()->context());
    GADDismissViewControllerPresenter(sheet, nullptr);
    settle();
}

TEST_F(Intermission, PresentationRefusedByUIKitEndsItsEpisode) {
    auto covering = UIViewController::make();
    window_->rootViewController()->presentViewController(covering, false);
    settle();
    // The root is already presenting: UIKit refuses and never completes.
    auto browser = UIViewController::make();
    bool completed = false;
    GADPresentViewControllerWithPresenter(browser, window_->rootViewController(), nullptr, [&] { completed = true; });
    settle();
    EXPECT_FALSE(completed);
    EXPECT_FALSE(shared_->active());
    EXPECT_FALSE(UIApplication::sharedApplication()->isIdleTimerDisabled());
    // Touches are blocked while a controller slides in. A refused one never arrives, so the block
    // has to be lifted on this path too.
    EXPECT_TRUE(browser->view()->isUserInteractionEnabled());
    // The beginning was announced before UIKit refused, so observers must get the matching end
    // although nothing was shown.
    EXPECT_EQ(intermissionNotices(application()),
              (Names{"com.zivire.mt.intermission.begin.will", "com.zivire.mt.intermission.end.will",
                     "com.zivire.mt.intermission.end.did"}));
    EXPECT_EQ(errorEvents, (Names{"View controller presentation was refused. Root view controller:UIViewController, "
                                  "View controller: UIViewController"}));
    covering->dismissViewControllerAnimated(false);
    settle();
}

}  // namespace

namespace {

TEST_F(Intermission, ThePresentedNoticeCarriesHowLongThePresentationTook) {
    auto screen = std::make_shared<ScriptedPresenter>();
    std::vector<Value> latencies;
    auto token = GADNotificationCenter::sharedInstance()->addObserverForName(
        "com.zivire.mt.presenter.present.did", screen, nullptr, [&](const GADNotification& notification) {
            // A missing entry is recorded as an empty Value, so the comparison below fails with a
            // readable difference.
            auto it = notification.userInfo.find("latency");
            latencies.push_back(it == notification.userInfo.end() ? Value() : it->second);
        });
    // present() would finish at once; here the clock has to move between start and finish.
    GADPresentWithPresenter(screen, window_->rootViewController(), nullptr, nullptr);
    clock_->advance(0.5);
    screen->finishPresenting();
    token->remove();
    // The clock moved 0.5 seconds and the notice says 500, so the latency is in milliseconds.
    EXPECT_EQ(latencies, std::vector<Value>{Value(500)});
    dismiss(screen);
}

}  // namespace
