// Visibility, scrolling and exposure of an ad view placed in a real window on a phone
// (390 x 844), sampled on the virtual clock.
#include <gtest/gtest.h>

#include <mutex>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "TestAnalyticsProvider.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADGeometryHelpers.h"
#include "ads/measure/impression/GADMonitorWiring.h"
#include "ads/measure/visibility/GADAdExposureMonitor.h"
#include "ads/request/load/GADAdContent.h"
#include "ads/measure/visibility/GADAdVisibilityMonitor.h"
#include "ads/measure/visibility/GADScrollMonitor.h"
#include "ads/measure/visibility/GADViewVisibilityMonitor.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/render/views/GADView.h"
#include "platform/ui/kit/UIScrollView.h"

namespace {

using namespace platform;

// A rectangle in the dictionary form in which the notifications carry it, ready to compare with a
// recorded user info.
Value rect(double x, double y, double width, double height) {
    return Value(GADDictionaryFromRect(CGRect{{x, y}, {width, height}}));
}

// What the bus carried for one ad, user infos without their timestamp. The record is shared with
// the observer blocks: a post already under way on the monitor's queue may still run one after the
// recorder is gone.
class Recorder {
public:
    explicit Recorder(const std::shared_ptr<Object>& ad) {
        // The names as the rest of the SDK hears them; a test reads them back by the SDK's constants.
        for (const char* name : {"com.zivire.mt.view.visibility.changed", "com.zivire.view.viewability.changed",
                                 "com.zivire.mt.ad.visibility.changed", "com.zivire.mt.view.scroll.changed"}) {
            // The block holds its own reference to the state and none to the recorder. `name`
            // points to a string literal, so it stays valid however late the block runs.
            observers_.addObserverForName(name, ad, nullptr, [state = state_, name](const GADNotification& notification) {
                Value::Dictionary userInfo = notification.userInfo;
                // The timestamp differs from post to post and would spoil the comparisons with
                // whole dictionaries.
                userInfo.erase(kGADTimestampKey);
                std::lock_guard guard(state->lock);
                state->posts[name].push_back(std::move(userInfo));
            });
        }
    }
    // Returns a copy, so a test can look through it while further posts come in. A name that was
    // not posted gives an empty list.
    std::vector<Value::Dictionary> posts(const char* name) {
        std::lock_guard guard(state_->lock);
        return state_->posts[name];
    }
    size_t count(const char* name) { return posts(name).size(); }
    void clear() {
        std::lock_guard guard(state_->lock);
        state_->posts.clear();
    }

private:
    struct State {
        std::mutex lock;
        std::map<std::string, std::vector<Value::Dictionary>> posts;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    GADObserverCollection observers_;
};

// Gives each test a window in a scene, an ad object and a recorder that already listens to that ad
// before any monitor is made, so that the very first post is caught too. Time for the samplers
// comes from the virtual clock.
class Visibility : public adstest::AdsUITest {
protected:
    void SetUp() override {
        AdsUITest::SetUp();
        scene_ = makeScene();
        window_ = makeWindow(scene_);
        ad_ = std::make_shared<Object>();
        recorder_ = std::make_unique<Recorder>(ad_);
        measuretest::clearAnalyticsRecord();
    }
    // The recorder goes first, so it no longer observes while the settings and the base fixture
    // are taken down.
    void TearDown() override {
        recorder_.reset();
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }

    // One sampling period of the visibility monitor, and the off-main viewability post.
    void sample(double seconds = 0.2) {
        // The clock makes the sampler due and pump() runs its work. The condition after that is
        // never true: the wait is a short pause in real time, in which a post from the monitor's
        // queue can arrive. It also gives an unwanted post the time to show up.
        clock_->advance(seconds);
        pump();
        adstest::waitUntil([] { return false; }, 0.05);
    }
    // Waits until `name` was posted `count` times.
    bool waitForPosts(const char* name, size_t count) {
        // Accepts more posts than asked for, so tests that care about the exact number check it
        // separately.
        return adstest::waitUntil([&] { return recorder_->count(name) >= count; }, 5);
    }

    std::shared_ptr<UIWindowScene> scene_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<Object> ad_;
    std::unique_ptr<Recorder> recorder_;
};

// The places a view can have in the view tree. Between them they cover clipping by a scroll view,
// hiding at two levels and the lack of any window.
enum class Tree { Plain, HalfScrolledOut, ScrolledOut, HiddenAncestor, HiddenWindow, NoWindow };

// A 320 x 100 view placed in the window in one of the trees.
std::shared_ptr<UIView> place(Tree tree, const std::shared_ptr<UIWindow>& window) {
    auto view = UIView::make(CGRect{{20, 40}, {320, 100}});
    switch (tree) {
        case Tree::Plain: window->addSubview(view); break;
        case Tree::HalfScrolledOut:
        case Tree::ScrolledOut: {
            auto scroll = UIView::make<UIScrollView>(CGRect{{0, 100}, {390, 200}});
            scroll->setContentSize(CGSize{390, 1000});
            scroll->setClipsToBounds(true);
            // The scroll view starts at y = 100 in the window. With an offset of 50 the view lies
            // at y = 50 to 150, so its upper half is clipped and 50 points stay visible. With 300
            // it lies at y = -200 to -100, wholly out of sight.
            scroll->setContentOffset(CGPoint{0, tree == Tree::HalfScrolledOut ? 50.0 : 300.0});
            view->setFrame(CGRect{{20, 0}, {320, 100}});
            scroll->addSubview(view);
            window->addSubview(scroll);
            break;
        }
        case Tree::HiddenAncestor: {
            // The container fills the window, so the view keeps its window position and only the
            // hidden ancestor makes the difference.
            auto container = UIView::make(window->bounds());
            container->setHidden(true);
            container->addSubview(view);
            window->addSubview(container);
            break;
        }
        case Tree::HiddenWindow:
            window->addSubview(view);
            window->setHidden(true);
            break;
        case Tree::NoWindow: break;
    }
    return view;
}

TEST_F(Visibility, TreesDecideTheFlagAndTheViewabilityGeometry) {
    struct Case {
        Tree tree;
        bool visible;
        // Tells about the window alone. Under a hidden ancestor it stays true although the view
        // cannot be seen; it turns false when the window is hidden or there is none.
        bool subviewOfVisibleWindow;
        Value windowBounds;
        Value viewBounds;
        Value visibleBounds;
        Value::Array scrollContainers;
    };
    // The view's bounds are given in window coordinates and are not clipped; the visible part is
    // listed separately and is all zeros when nothing shows. Without a window there are no
    // coordinates to convert to, so the view reports its own bounds, at 0, 0 instead of its
    // frame's 20, 40.
    const Case cases[] = {
        {Tree::Plain, true, true, rect(0, 0, 390, 844), rect(20, 40, 320, 100), rect(20, 40, 320, 100), {}},
        {Tree::HalfScrolledOut, true, true, rect(0, 0, 390, 844), rect(20, 50, 320, 100), rect(20, 100, 320, 50),
         {rect(0, 100, 390, 200)}},
        {Tree::ScrolledOut, false, true, rect(0, 0, 390, 844), rect(20, -200, 320, 100), rect(0, 0, 0, 0),
         {rect(0, 100, 390, 200)}},
        {Tree::HiddenAncestor, false, true, rect(0, 0, 390, 844), rect(20, 40, 320, 100), rect(0, 0, 0, 0), {}},
        {Tree::HiddenWindow, false, false, rect(0, 0, 390, 844), rect(20, 40, 320, 100), rect(0, 0, 0, 0), {}},
        {Tree::NoWindow, false, false, rect(0, 0, 0, 0), rect(0, 0, 320, 100), rect(0, 0, 0, 0), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.tree));
        recorder_->clear();
        auto view = place(c.tree, window_);
        auto monitor = GADViewVisibilityMonitor::make(view, ad_);
        pump();
        // Viewability is posted even when the view is not visible, so this wait works for every
        // tree. The visibility post, which some trees do not cause, is read only afterwards.
        ASSERT_TRUE(waitForPosts(kGADViewViewabilityChangedNotification, 1));
        const auto visibility = recorder_->posts(kGADViewVisibilityChangedNotification);
        if (c.visible) {
            ASSERT_EQ(visibility.size(), 1u);
            EXPECT_EQ(visibility[0], (Value::Dictionary{{"visible", Value(true)}, {"overlayShown", Value(false)}}));
        } else {
            EXPECT_TRUE(visibility.empty()) << "the flag starts as not visible";
        }
        EXPECT_EQ(monitor->visible(), c.visible);
        const Value::Dictionary expected{
            {"visible", Value(c.visible)},
            {"view_is_subview_visible_window", Value(c.subviewOfVisibleWindow)},
            {"window_bounds", c.windowBounds},
            {"view_bounds", c.viewBounds},
            {"scrollable_containers_bounds", Value(c.scrollContainers)},
            {"view_visible_bounds", c.visibleBounds},
        };
        // Compared as JSON text, so that a failure prints both dictionaries in readable form.
        EXPECT_EQ(Value(recorder_->posts(kGADViewViewabilityChangedNotification).front()).toJSON(),
                  Value(expected).toJSON());
        // Takes the list before the loop, since removing a subview changes the window's own. The
        // window is shown again as well, or the case after the hidden window would start with it
        // still hidden.
        const auto subviews = window_->subviews();
        for (const auto& subview : subviews) subview->removeFromSuperview();
        window_->setHidden(false);
    }
}

TEST_F(Visibility, BackgroundSceneHidesTheViewAndForegroundShowsItAgain) {
    // The application's notices update at once: the sampler never ticks here.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"visibility_monitor_sampling_interval", Value(1000.0)}});
    auto view = place(Tree::Plain, window_);
    auto monitor = GADViewVisibilityMonitor::make(view, ad_);
    pump();
    ASSERT_TRUE(waitForPosts(kGADViewVisibilityChangedNotification, 1));
    // Each change of the scene is followed by a wait for its post before the next one is made.
    // Otherwise background and foreground could fall together and leave no change to post.
    scene_->setActivationState(UISceneActivationState::Background);
    pump();
    ASSERT_TRUE(waitForPosts(kGADViewVisibilityChangedNotification, 2));
    scene_->setActivationState(UISceneActivationState::ForegroundActive);
    pump();
    ASSERT_TRUE(waitForPosts(kGADViewVisibilityChangedNotification, 3));
    std::vector<bool> flags;
    for (const auto& post : recorder_->posts(kGADViewVisibilityChangedNotification)) {
        flags.push_back(post.at("visible").boolValue());
    }
    EXPECT_EQ(flags, (std::vector<bool>{true, false, true}));
}

TEST_F(Visibility, WithoutTheBackgroundCheckOnlyAnActiveApplicationShowsTheView) {
    struct Case {
        bool checkBackgroundState;  // "visibility_monitor_should_check_background_state"
        bool visible;
    };
    // The scene is in the foreground but inactive. With the check on, only a background state
    // hides the view, so it counts as visible; with the check off the application has to be
    // active, so it does not.
    const Case cases[] = {{true, true}, {false, false}};
    scene_->setActivationState(UISceneActivationState::ForegroundInactive);  // on screen, not active
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checkBackgroundState);
        // The setting is in place before the monitor is made, because the first measurement
        // already depends on it.
        GADSettings::sharedInstance()->addEntriesFromDictionary(
            {{"visibility_monitor_should_check_background_state", Value(c.checkBackgroundState)}});
        recorder_->clear();
        auto view = place(Tree::Plain, window_);
        auto monitor = GADViewVisibilityMonitor::make(view, ad_);
        pump();
        ASSERT_TRUE(waitForPosts(kGADViewViewabilityChangedNotification, 1));
        EXPECT_EQ(monitor->visible(), c.visible);
        const Value::Dictionary viewability = recorder_->posts(kGADViewViewabilityChangedNotification).front();
        EXPECT_EQ(viewability.at("visible"), Value(c.visible));
        EXPECT_EQ(viewability.at("view_is_subview_visible_window"), Value(c.visible));
        view->removeFromSuperview();
    }
}

TEST_F(Visibility, AnOverlayMakesTheAdNotVisibleWhateverTheGeometry) {
    auto view = place(Tree::Plain, window_);
    // A separate object from the ad: the monitor hears overlay notices from the source it was
    // registered with.
    auto overlaySource = std::make_shared<Object>();
    auto monitor = GADViewVisibilityMonitor::make(view, ad_);
    monitor->registerOverlayViewObservers(overlaySource);
    pump();
    ASSERT_TRUE(waitForPosts(kGADViewVisibilityChangedNotification, 1));
    GADNotificationCenter::sharedInstance()->postNotificationName(kGADAdOverlayVisibleNotification, overlaySource);
    pump();
    ASSERT_TRUE(waitForPosts(kGADViewVisibilityChangedNotification, 2));
    // The view has not moved and nothing covers it in the tree, so the change of the flag comes
    // from the overlay notice alone, and overlayShown gives the reason.
    EXPECT_EQ(recorder_->posts(kGADViewVisibilityChangedNotification)[1],
              (Value::Dictionary{{"visible", Value(false)}, {"overlayShown", Value(true)}}));
    GADNotificationCenter::sharedInstance()->postNotificationName(kGADAdOverlayHiddenNotification, overlaySource);
    pump();
    ASSERT_TRUE(waitForPosts(kGADViewVisibilityChangedNotification, 3));
    EXPECT_EQ(recorder_->posts(kGADViewVisibilityChangedNotification)[2],
              (Value::Dictionary{{"visible", Value(true)}, {"overlayShown", Value(false)}}));
}

TEST_F(Visibility, IdenticalSamplesPostNothingAndAMovePostsOnlyViewability) {
    auto view = place(Tree::Plain, window_);
    auto monitor = GADViewVisibilityMonitor::make(view, ad_);
    pump();
    ASSERT_TRUE(waitForPosts(kGADViewViewabilityChangedNotification, 1));
    // Two full sampling periods without a change. Both counts must stay at the one post from the
    // first measurement.
    sample();
    sample();
    EXPECT_EQ(recorder_->count(kGADViewVisibilityChangedNotification), 1u);
    EXPECT_EQ(recorder_->count(kGADViewViewabilityChangedNotification), 1u);

    // From y = 40 to y = 300 the view remains wholly inside the window. The flag stays true and is
    // not posted again, while the new rectangle is a change of viewability.
    view->setFrame(CGRect{{20, 300}, {320, 100}});
    sample();
    ASSERT_TRUE(waitForPosts(kGADViewViewabilityChangedNotification, 2));
    EXPECT_EQ(recorder_->count(kGADViewVisibilityChangedNotification), 1u);
    EXPECT_EQ(recorder_->posts(kGADViewViewabilityChangedNotification)[1].at("view_visible_bounds"),
              rect(20, 300, 320, 100));
}

TEST_F(Visibility, AGoneViewStopsTheSamplerAndPostsNotVisibleOnce) {
    auto view = place(Tree::Plain, window_);
    auto monitor = GADViewVisibilityMonitor::make(view, ad_);
    pump();
    ASSERT_TRUE(waitForPosts(kGADViewVisibilityChangedNotification, 1));
    EXPECT_TRUE(monitor->isSampling());
    view->removeFromSuperview();
    // Gives up the test's own reference after the window's is gone. The monitor must not keep the
    // view alive, or the sampler would go on measuring it.
    view.reset();
    // The first sample finds the view gone, and the second shows that the post is not repeated.
    sample();
    sample();
    EXPECT_FALSE(monitor->isSampling());
    const auto posts = recorder_->posts(kGADViewVisibilityChangedNotification);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1], (Value::Dictionary{{"visible", Value(false)}, {"overlayShown", Value(false)}}));
}

TEST_F(Visibility, MovingIntoAWindowIsMeasuredAtOnceAndSamplingFollowsItsInterval) {
    // A GADView, because the test depends on the notice that comes when the view moves into a
    // window.
    auto view = UIView::make<GADView>(CGRect{{20, 40}, {320, 100}}, GADEventContext::rootContext());
    auto monitor = GADViewVisibilityMonitor::make(view, ad_);
    pump();
    // Outside a window the view is not visible, which is also the flag's starting value, so there
    // is no change to post.
    EXPECT_EQ(recorder_->count(kGADViewVisibilityChangedNotification), 0u);
    EXPECT_TRUE(monitor->isSampling()) << "a view exists, even outside any window";

    window_->addSubview(view);
    // Neither the clock nor pump() has run since the view was added, so the post has to come from
    // within addSubview itself.
    EXPECT_EQ(recorder_->count(kGADViewVisibilityChangedNotification), 1u) << "the window-move notice, no tick";

    view->setHidden(true);
    // 0.19 seconds stay short of the period of 0.2, so the hidden view is not noticed yet. The
    // next 0.01 completes the period.
    sample(0.19);
    EXPECT_EQ(recorder_->count(kGADViewVisibilityChangedNotification), 1u) << "before one period";
    sample(0.01);
    EXPECT_EQ(recorder_->count(kGADViewVisibilityChangedNotification), 2u) << "at 0.2 seconds";
}

TEST_F(Visibility, ExposureIsAttachedOnlyWithAnInitialAdUnitID) {
    // Plays the part of the ad that keeps its monitors. The number it was given shows whether an
    // exposure monitor was attached.
    struct Owner : GADMonitorOwner {
        void keepMonitor(std::shared_ptr<void> monitor, const std::type_info&) override { monitors.push_back(std::move(monitor)); }
        std::vector<std::shared_ptr<void>> monitors;
    };
    // Only a string that is not empty counts as an ad unit ID. An empty string, a number and a
    // missing entry all attach nothing.
    const std::pair<Value::Dictionary, size_t> cases[] = {
        {{{"initial_ad_unit_id", Value("unit-x")}}, 1},
        {{{"initial_ad_unit_id", Value("")}}, 0},
        {{{"initial_ad_unit_id", Value(7)}}, 0},
        {{}, 0},
    };
    for (const auto& [configuration, expected] : cases) {
        Owner owner;
        GADAdExposureMonitor::addMonitorToAd(ad_, owner, configuration, GADExposureSource::VisibilityNotification);
        EXPECT_EQ(owner.monitors.size(), expected) << Value(configuration).toJSON();
    }
}

TEST_F(Visibility, TheAdRepostsTheViewsFlagUnderItsOwnName) {
    auto view = place(Tree::Plain, window_);
    // Made before the view's monitor, so that it is already listening when the first flag is
    // posted.
    auto adVisibility = GADAdVisibilityMonitor::make(ad_, ad_);
    auto monitor = GADViewVisibilityMonitor::make(view, ad_);
    pump();
    ASSERT_TRUE(waitForPosts(kGADAdVisibilityChangedNotification, 1));
    EXPECT_EQ(recorder_->posts(kGADAdVisibilityChangedNotification)[0],
              (Value::Dictionary{{"visible", Value(true)}, {"overlayShown", Value(false)}}));
}

TEST_F(Visibility, ScrollingPostsTheViewsRectangleOnlyWhenItMoves) {
    auto view = place(Tree::HalfScrolledOut, window_);
    // place() returns only the view, so the scroll view is reached through its superview.
    auto scroll = std::dynamic_pointer_cast<UIScrollView>(view->superview());
    auto monitor = GADScrollMonitor::make(view, ad_);
    // The first sample posts the starting rectangle, and the second finds it unchanged and posts
    // nothing. After the scroll the third posts again, which makes two posts in all.
    sample(0.033);
    sample(0.033);
    scroll->setContentOffset(CGPoint{0, 80});
    sample(0.033);
    const auto posts = recorder_->posts(kGADViewScrollChangedNotification);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0], (Value::Dictionary{{"view_bounds", rect(20, 50, 320, 100)},
                                           {"scrollable_containers_bounds", Value(Value::Array{rect(0, 100, 390, 200)})}}));
    // The scroll view's top at 100 less the new offset of 80 puts the view at y = 20.
    EXPECT_EQ(posts[1].at("view_bounds"), rect(20, 20, 320, 100));
}

TEST_F(Visibility, BannerExposureFollowsVisibilityAndNeverClosesTwice) {
    auto exposure = GADAdExposureMonitor::make(ad_, "unit-b", GADExposureSource::VisibilityNotification);
    const auto post = [&](bool visible) {
        const Value::Dictionary userInfo{{"visible", Value(visible)}, {"overlayShown", Value(false)}};
        GADNotificationCenter::sharedInstance()->postNotificationName(kGADAdVisibilityChangedNotification, ad_,
                                                                      &userInfo);
        pump();
    };
    // The repeated true opens no second exposure and the repeated false closes nothing more. This
    // gives one begin and one end, and the last true opens a new exposure.
    post(true);
    post(true);
    post(false);
    post(false);
    post(true);
    // Destroying the monitor while an exposure is open has to close it, which gives the final
    // "end:unit-b".
    exposure.reset();
    pump();
    EXPECT_EQ(measuretest::analyticsRecord().exposureCalls,
              (std::vector<std::string>{"begin:unit-b", "end:unit-b", "begin:unit-b", "end:unit-b"}));
}

TEST_F(Visibility, TheStandardSetExposesBannersAndNativeAdsByVisibilityAndOthersByIntermission) {
    using Calls = std::vector<std::string>;
    struct Case {
        const char* adType;
        Calls afterVisible;
    };
    // Being visible is enough to open the exposure of a banner or a native ad, while an
    // interstitial must wait for its intermission.
    const Case cases[] = {{"banner", {"begin:unit-s"}}, {"native", {"begin:unit-s"}}, {"interstitial", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adType);
        measuretest::clearAnalyticsRecord();
        auto ad = std::make_shared<GADAdContent>(GADEventContext::make());
        GADAddStandardAdMonitors(ad, nullptr, c.adType, {{"initial_ad_unit_id", Value("unit-s")}}, nullptr);
        const Value::Dictionary userInfo{{"visible", Value(true)}, {"overlayShown", Value(false)}};
        GADNotificationCenter::sharedInstance()->postNotificationName(kGADAdVisibilityChangedNotification, ad, &userInfo);
        pump();
        EXPECT_EQ(measuretest::analyticsRecord().exposureCalls, c.afterVisible);
        // Posted for all three types. It opens the interstitial's exposure but must not add
        // another begin for the other two, so each type ends up with exactly one.
        GADNotificationCenter::sharedInstance()->postNotificationName(kGADIntermissionBeginWillNotification, ad);
        pump();
        EXPECT_EQ(measuretest::analyticsRecord().exposureCalls, Calls{"begin:unit-s"});
        // Dropping the ad may close the exposure still open. The pump lets that call arrive now,
        // before the next case clears the record, so that it cannot slip into that case's list.
        ad.reset();
        pump();
    }
}

TEST_F(Visibility, InterstitialExposureOpensAtIntermissionBeginAndClosesAtItsEnd) {
    auto exposure = GADAdExposureMonitor::make(ad_, "unit-i", GADExposureSource::Intermission);
    GADNotificationCenter::sharedInstance()->postNotificationName(kGADIntermissionBeginWillNotification, ad_);
    pump();
    // exposing() is checked after each notice, so the monitor's own state is compared along with
    // the calls that reached the framework.
    EXPECT_TRUE(exposure->exposing());
    GADNotificationCenter::sharedInstance()->postNotificationName(kGADIntermissionEndDidNotification, ad_);
    pump();
    EXPECT_FALSE(exposure->exposing());
    EXPECT_EQ(measuretest::analyticsRecord().exposureCalls,
              (std::vector<std::string>{"begin:unit-i", "end:unit-i"}));
}

}  // namespace
