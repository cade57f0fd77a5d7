// The MRAID monitor of a banner: the ready event, positions, resize with its refusals and its
// end, orientation properties and unload.
#include <gtest/gtest.h>

#include <algorithm>

#include "ErrorReports.h"
#include "MRAIDBannerTest.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/measure/visibility/GADViewVisibilityChangeMonitor.h"
#include "ads/measure/visibility/GADViewVisibilityMonitor.h"
#include "ads/render/mraid/GADMRAIDResizePresenter.h"
#include "platform/ui/kit/UIScene.h"

namespace {

using namespace platform;
using mraidtest::MRAIDBannerTest;

using MRAIDActionMonitor = MRAIDBannerTest;

// The tests play the creative's part: they send MRAID commands from a recording page in a web
// view, let the monitor act, then compare the messages the page has received and the views on
// screen. The resize tests share an order: the banner is shown, the page loaded, the monitor made,
// "mraidLoaded" sent, and the banner touched before a resize that should pass. Received messages
// pile up over a test, so expectations list its history from the start, not just the latest step.
// Time passes by advancing the clock by hand, with a pump where queued work has to run before the
// next check.
const char* kValidResize =
    "mraid?a=resize&width=300&height=250&offsetX=0&offsetY=-200&customClosePosition=top-right&allowOffscreen=false";

// The page and its script are ready before the banner is in a window, which splits the startup in
// two: the device features go out at once, while the other messages wait for showBanner(). The
// list compared afterwards fixes the order too, with the ready event last, so a creative that
// starts work on it already knows its size, place, exposure and state.
TEST_F(MRAIDActionMonitor, ReadyWaitsForTheWindowAndFollowsSizeAndDefaultPosition) {
    loadPage();
    auto monitor = GADMRAIDActionMonitor::make(ad_, ad_, webAdView_, configuration_);
    send("mraidLoaded");
    EXPECT_EQ(names(received()), (std::vector<std::string>{"onDeviceFeaturesReceived"}));

    showBanner();
    auto messages = received();
    EXPECT_EQ(names(messages), (std::vector<std::string>{"onDeviceFeaturesReceived", "onScreenInfoChanged", "onSizeChanged",
                                                         "onDefaultPositionReceived", "onExposureChanged", "onStateChanged",
                                                         "onReadyEventReceived"}));
    EXPECT_EQ(parametersOf(messages, "onDeviceFeaturesReceived", {"tel", "inlineVideo"}),
              (std::vector<Value::Dictionary>{{{"tel", true}, {"inlineVideo", true}}}));
    // The maximum size is smaller than the screen in height only: 763 of 844 points, so 81 points
    // are held back, while the full width of 390 stays usable.
    EXPECT_EQ(parametersOf(messages, "onScreenInfoChanged",
                           {"width", "height", "maxSizeWidth", "maxSizeHeight", "isOrientationLandscape"}),
              (std::vector<Value::Dictionary>{{{"width", 390},
                                               {"height", 844},
                                               {"maxSizeWidth", 390},
                                               {"maxSizeHeight", 763},
                                               {"isOrientationLandscape", false}}}));
    // The banner stands at y 400 in the window but is reported at 353, since reported positions
    // start 47 points below the window's top. The same shift turns the later move to 500 into 453.
    // A test that mixes window frames and reported frames has to allow for these 47 points.
    const Value::Dictionary bannerFrame{{"width", 320}, {"height", 50}, {"x", 35}, {"y", 353}};
    EXPECT_EQ(parametersOf(messages, "onSizeChanged", {"width", "height", "x", "y"}),
              (std::vector<Value::Dictionary>{bannerFrame}));
    EXPECT_EQ(parametersOf(messages, "onDefaultPositionReceived", {"width", "height", "x", "y"}),
              (std::vector<Value::Dictionary>{bannerFrame}));
    // The visible rectangle is in the banner's own coordinates, so a fully exposed banner gives
    // its origin as 0, 0 and not as its place on screen.
    EXPECT_EQ(parametersOf(messages, "onExposureChanged", {"exposedPercentage", "visibleRectangle"}),
              (std::vector<Value::Dictionary>{
                  {{"exposedPercentage", 100},
                   {"visibleRectangle", Value::Dictionary{{"width", 320}, {"height", 50}, {"x", 0}, {"y", 0}}}}}));
    EXPECT_EQ(states(messages), (std::vector<std::string>{"default"}));
    EXPECT_EQ(parametersOf(messages, "onReadyEventReceived", {"js"}),
              (std::vector<Value::Dictionary>{{{"js", "vira-sdk-i-v12.1.0"}}}));

    // A second load changes nothing; an unchanged position is not sent again.
    send("mraidLoaded");
    // The wait is twice the 0.4 seconds that suffice below for a moved banner to be reported, so a
    // repeated report would have shown up. The count stays at the seven messages listed above.
    clock_->advance(0.8);
    EXPECT_EQ(received().size(), 7u);

    bannerView_->setFrame({{35, 500}, {320, 50}});
    clock_->advance(0.4);
    messages = received();
    // Just the newest entry is compared, because the lists still hold the frame sent at startup.
    EXPECT_EQ(parametersOf(messages, "onSizeChanged", {"y"}).back(), (Value::Dictionary{{"y", 453}}));
    EXPECT_EQ(parametersOf(messages, "onDefaultPositionReceived", {"y"}).back(), (Value::Dictionary{{"y", 453}}));
}

TEST_F(MRAIDActionMonitor, TheDeviceFeaturesSayWhetherTextMessagesCanBeSent) {
    // Each round makes its own web view, page and monitor, so received(view) holds the messages of
    // one round and the expected list has a single entry.
    for (const bool canText : {false, true}) {
        SCOPED_TRACE(canText ? "sms handled" : "no sms");
        // The handler takes nothing but "sms:" URLs, and in the first round nothing at all. The
        // "tel" feature is still expected to be true in both rounds, so it does not follow this
        // handler as "sms" does. The flag is captured by value because the handler stays installed
        // after the lambda's scope has ended.
        UIApplication::sharedApplication()->setURLHandler(
            [canText](const std::string& url) { return canText && url.rfind("sms:", 0) == 0; });
        auto view = GADWebAdView::make({{0, 0}, {320, 50}}, GADEventContext::rootContext());
        // The flag is shared with the completion block, which keeps it alive even if the wait
        // below fails and the test returns before the page has finished loading.
        auto done = std::make_shared<bool>(false);
        view->loadHTMLString(mraidtest::kRecordingPage, std::nullopt,
                             [done](std::optional<platform::Error>) { *done = true; });
        ASSERT_TRUE(adstest::waitUntil([&] { return *done; }));
        auto monitor = GADMRAIDActionMonitor::make(ad_, ad_, view, configuration_);
        send(view, "mraidLoaded");
        EXPECT_EQ(parametersOf(received(view), "onDeviceFeaturesReceived", {"sms", "tel", "inlineVideo"}),
                  (std::vector<Value::Dictionary>{{{"sms", canText}, {"tel", true}, {"inlineVideo", true}}}));
    }
    // The handler belongs to the shared application, so it is taken away here to keep later tests
    // from seeing it.
    UIApplication::sharedApplication()->setURLHandler(nullptr);
}

// Each "mraidLoaded" makes the monitor repeat the last visibility it was told. Traced through:
// visible is sent as "1", the load repeats "1", hidden is sent as "0", and the second load repeats
// "0", which gives the four entries expected. The boolean of the notification reaches the page as
// the text "1" or "0".
TEST_F(MRAIDActionMonitor, ACreativeThatLoadsLateIsToldTheVisibilityAgain) {
    loadPage();
    auto monitor = GADViewVisibilityChangeMonitor::make(webAdView_, ad_);
    const auto postVisible = [&](bool visible) {
        const Value::Dictionary userInfo{{"visible", Value(visible)}, {"overlayShown", Value(false)}};
        // The notification is posted on the same ad the monitor was made with.
        GADNotificationCenter::sharedInstance()->postNotificationName(kGADViewVisibilityChangedNotification, ad_,
                                                                      &userInfo);
        pump();
    };
    postVisible(true);  // before the creative's script is ready
    send("mraidLoaded");
    postVisible(false);
    send("mraidLoaded");
    EXPECT_EQ(parametersOf(received(), "onAdVisibilityChanged", {"visible"}),
              (std::vector<Value::Dictionary>{{{"visible", "1"}}, {{"visible", "1"}}, {{"visible", "0"}}, {{"visible", "0"}}}));
}

// Follows one resize from refusal to end. The request moves the banner by its offsets from its
// place at (35, 400): 0 and -200 give (35, 200) in the window, reported to the creative as y 153.
// While resized, the web view lives in the presenter's crop view and a snapshot stands in for it
// in the swappable view; closing must undo both and let go of the presenter.
TEST_F(MRAIDActionMonitor, AResizeAfterATouchPresentsAndClosingBringsTheBannerBack) {
    showBanner();
    loadPage();
    auto monitor = GADMRAIDActionMonitor::make(ad_, ad_, webAdView_, configuration_);
    send("mraidLoaded");
    const size_t before = received().size();

    // The properties are valid, so the missing touch is the sole ground for this refusal. It is
    // reported under the action "resize", whereas refused properties are reported under
    // "setResizeProperties".
    send(kValidResize);
    EXPECT_EQ(errors(received()), (std::vector<Value::Dictionary>{
                                      {{"message", "Resizing an ad is not allowed until the user interacts with the ad."},
                                       {"action", "resize"}}}));
    EXPECT_EQ(monitor->currentMRAIDState(), "default");

    touchBanner();
    send(kValidResize);
    auto messages = receivedWithStates(2);
    // Skips the startup messages and one more, the error that the refused request has just added.
    // What is left belongs to the accepted resize alone.
    std::vector<mraidtest::Received> after(messages.begin() + static_cast<long>(before) + 1, messages.end());
    // The whole new frame first, then the state; the requested size is no news after it.
    EXPECT_EQ(names(after), (std::vector<std::string>{"onSizeChanged", "onExposureChanged", "onStateChanged"}));
    EXPECT_EQ(states(after), (std::vector<std::string>{"resized"}));
    EXPECT_EQ(parametersOf(after, "onSizeChanged", {"width", "height", "x", "y"}),
              (std::vector<Value::Dictionary>{{{"width", 300}, {"height", 250}, {"x", 35}, {"y", 153}}}));
    ASSERT_TRUE(monitor->resizePresenter());
    EXPECT_EQ(webAdView_->superview(), monitor->resizePresenter()->cropView());
    EXPECT_TRUE(CGRectEqualToRect(frameInWindow(webAdView_), CGRect{{35, 200}, {300, 250}}));
    EXPECT_TRUE(swappableView_->snapshotView());
    EXPECT_TRUE(monitor->resizePresenter()->closeButton()->useCustomCloseImage());

    // The creative draws its own close mark and closes itself.
    send("close");
    // The state and the views go back only once the clock has moved on and the queued work has
    // run, so checking straight after "close" would be too early.
    clock_->advance(0.2);
    pump();
    messages = receivedWithStates(3);
    EXPECT_EQ(states(messages), (std::vector<std::string>{"default", "resized", "default"}));
    // The creative learns its banner size again before the state, once: at ready, resized, closed.
    clock_->advance(0.8);
    messages = received();
    EXPECT_EQ(parametersOf(messages, "onSizeChanged", {"width", "height", "x", "y"}),
              (std::vector<Value::Dictionary>{{{"width", 320}, {"height", 50}, {"x", 35}, {"y", 353}},
                                              {{"width", 300}, {"height", 250}, {"x", 35}, {"y", 153}},
                                              {{"width", 320}, {"height", 50}, {"x", 35}, {"y", 353}}}));
    const auto messageNames = names(messages);
    // Both searches run from the end, so a greater distance means an earlier message. With a tail
    // of size, exposure, state, the distances are 2 and 0 and the check holds; a size sent after
    // the state would reverse them.
    EXPECT_GT(std::find(messageNames.rbegin(), messageNames.rend(), "onSizeChanged") - messageNames.rbegin(),
              std::find(messageNames.rbegin(), messageNames.rend(), "onStateChanged") - messageNames.rbegin())
        << "the last state went out before the frame it belongs to";
    EXPECT_FALSE(monitor->resizePresenter());
    EXPECT_EQ(webAdView_->superview(), swappableView_);
    EXPECT_FALSE(swappableView_->snapshotView());
}

// Without a setting of its own, "block_click_mraid_resize" acts as if it were on: the first resize
// works but posts no click. Once it is set to false, the same request adds one click. The banner
// is not touched again in between, so one touch serves both resizes.
TEST_F(MRAIDActionMonitor, AResizeCountsAsAClickOnlyWhenTheSettingAllowsIt) {
    int clicks = 0;
    GADObserverCollection observers;
    observers.addObserverForName("com.zivire.ad.click.did", ad_, nullptr, [&](const GADNotification&) { ++clicks; });
    showBanner();
    loadPage();
    auto monitor = GADMRAIDActionMonitor::make(ad_, ad_, webAdView_, configuration_);
    send("mraidLoaded");
    touchBanner();
    send(kValidResize);
    ASSERT_EQ(monitor->currentMRAIDState(), "resized");
    EXPECT_EQ(clicks, 0);
    send("close");
    clock_->advance(0.2);
    pump();
    ASSERT_EQ(monitor->currentMRAIDState(), "default");

    // Set while the monitor already exists, so the setting has to be read at the time of the
    // resize and not once when the monitor is made.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"block_click_mraid_resize", Value(false)}});
    send(kValidResize);
    ASSERT_EQ(monitor->currentMRAIDState(), "resized");
    EXPECT_EQ(clicks, 1);
}

TEST_F(MRAIDActionMonitor, WithCustomCloseBlockedTheSDKCloseRegionEndsTheResize) {
    // The third argument blocks custom close buttons. The configuration must be replaced before
    // the monitor is made from it.
    configuration_ = GADExpandActionMonitorConfiguration::makeWithSwappableView(swappableView_, bannerView_, true,
                                                                                clickProtection_, {});
    showBanner();
    loadPage();
    auto monitor = GADMRAIDActionMonitor::make(ad_, ad_, webAdView_, configuration_);
    send("mraidLoaded");
    touchBanner();
    send("mraid?a=resize&width=300&height=250&offsetX=0&offsetY=-200&customClosePosition=bottom-left&allowOffscreen=false");
    ASSERT_EQ(monitor->currentMRAIDState(), "resized");
    // This error is a notice and not a refusal: the resize has gone ahead, but with the SDK's own
    // close image. Its action is "useCustomClose", which tells it apart from the resize errors.
    EXPECT_EQ(errors(received()), (std::vector<Value::Dictionary>{{{"message", "Custom close has been disabled in this ad slot."},
                                                                   {"action", "useCustomClose"}}}));
    auto closeButton = monitor->resizePresenter()->closeButton();
    EXPECT_FALSE(closeButton->useCustomCloseImage());
    // The close region: the bottom left 50 x 50 points of the creative at (35, 200), 300 x 250.
    EXPECT_EQ(window_->tap({60, 425}), std::static_pointer_cast<UIView>(closeButton));
    clock_->advance(0.2);
    pump();
    EXPECT_EQ(states(receivedWithStates(3)), (std::vector<std::string>{"default", "resized", "default"}));
    EXPECT_EQ(webAdView_->superview(), swappableView_);
}

TEST_F(MRAIDActionMonitor, RefusedResizesLeaveTheStateAndSayWhy) {
    struct Case {
        const char* name;
        const char* action;
        const char* message;
    };
    // The first request lacks customClosePosition, so no properties are made and the message
    // prints "(null)". In the second, the offset of -35 puts the left edge at 0, so a width of 391
    // passes the 390 point window by just one point. In the third, the ad may leave the screen,
    // but its close region may not: the left edge is at 135 and the right at 435, which puts the
    // top right region at x 385 to 435.
    const Case cases[] = {
        {"a missing key", "mraid?a=resize&width=300&height=250&offsetX=0&offsetY=0&allowOffscreen=false",
         "Received invalid resize properties (null)"},
        {"wider than the window",
         "mraid?a=resize&width=391&height=50&offsetX=-35&offsetY=0&customClosePosition=top-left&allowOffscreen=false",
         "Received invalid resize properties {width: 391, height: 50, offsetX: -35, offsetY: 0, customClosePosition: 2, "
         "allowOffscreen: NO, collapsible: NO}"},
        {"the close region off screen",
         "mraid?a=resize&width=300&height=50&offsetX=100&offsetY=0&customClosePosition=top-right&allowOffscreen=true",
         "Received invalid resize properties {width: 300, height: 50, offsetX: 100, offsetY: 0, customClosePosition: 0, "
         "allowOffscreen: YES, collapsible: NO}"},
    };
    showBanner();
    loadPage();
    auto monitor = GADMRAIDActionMonitor::make(ad_, ad_, webAdView_, configuration_);
    send("mraidLoaded");
    touchBanner();
    // Grows by one entry per case, because the page keeps the errors of the earlier cases as well.
    std::vector<Value::Dictionary> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        send(c.action);
        expected.push_back({{"message", c.message}, {"action", "setResizeProperties"}});
        EXPECT_EQ(errors(received()), expected);
        EXPECT_EQ(monitor->currentMRAIDState(), "default");
        EXPECT_EQ(webAdView_->superview(), swappableView_);
    }
    // A later valid request presents normally.
    send(kValidResize);
    EXPECT_EQ(states(receivedWithStates(2)), (std::vector<std::string>{"default", "resized"}));
}

TEST_F(MRAIDActionMonitor, AResizeWithNoControllerToPresentFromIsRefused) {
    showBanner();
    loadPage();
    // The null second argument leaves the ad without a view controller to present from. The banner
    // is touched and the request is a valid one, so neither of those can be the reason for the
    // refusal.
    auto adWithoutController = std::make_shared<GADAdContent>(GADEventContext::rootContext(), nullptr);
    auto monitor = GADMRAIDActionMonitor::make(adWithoutController, adWithoutController, webAdView_, configuration_);
    send("mraidLoaded");
    touchBanner();
    send(kValidResize);
    EXPECT_EQ(errors(received()),
              (std::vector<Value::Dictionary>{{{"message", "Resizing is not allowed without an available view controller."},
                                               {"action", "setResizeProperties"}}}));
    EXPECT_EQ(monitor->currentMRAIDState(), "default");
    EXPECT_EQ(webAdView_->superview(), swappableView_);
}

TEST_F(MRAIDActionMonitor, AnOffScreenResizeKeepsItsFrameAndARefusedChangeKeepsTheResize) {
    showBanner();
    loadPage();
    auto monitor = GADMRAIDActionMonitor::make(ad_, ad_, webAdView_, configuration_);
    send("mraidLoaded");
    touchBanner();
    // The left edge goes to 35 - 100 = -65 and the frame is not pushed back inside. The request
    // passes because the top right close region, x 185 to 235, is still on screen.
    send("mraid?a=resize&width=300&height=100&offsetX=-100&offsetY=0&customClosePosition=top-right&allowOffscreen=true");
    ASSERT_EQ(monitor->currentMRAIDState(), "resized");
    EXPECT_TRUE(CGRectEqualToRect(frameInWindow(webAdView_), CGRect{{-65, 400}, {300, 100}}));

    // Permission to go off screen does not lift the size limit: 2000 points are refused in a 390
    // point window. A refused change must leave the present resize whole, both its state and its
    // stored properties.
    send("mraid?a=resize&width=2000&height=100&offsetX=0&offsetY=0&customClosePosition=top-right&allowOffscreen=true");
    EXPECT_EQ(errors(received()),
              (std::vector<Value::Dictionary>{
                  {{"message",
                    "Received invalid resize properties {width: 2000, height: 100, offsetX: 0, offsetY: 0, "
                    "customClosePosition: 0, allowOffscreen: YES, collapsible: NO}. Ad too large for window. Ad size: "
                    "{2000, 100}, window size {390, 844}."},
                   {"action", "setResizeProperties"}}}));
    EXPECT_EQ(monitor->currentMRAIDState(), "resized");
    EXPECT_EQ(monitor->resizePresenter()->resizeProperties().size().width, 300);

    // A changed request that fits moves the creative and is reported like the first.
    send("mraid?a=resize&width=200&height=100&offsetX=0&offsetY=0&customClosePosition=top-right&allowOffscreen=true");
    // Offsets count from the banner's own place and not from the current resized frame. With
    // offset 0 the creative returns to x 35 instead of staying at -65.
    EXPECT_TRUE(CGRectEqualToRect(frameInWindow(webAdView_), CGRect{{35, 400}, {200, 100}}));
    // The state is sent again although its name has not changed, so a creative gets one "resized"
    // for each accepted request.
    EXPECT_EQ(states(receivedWithStates(3)), (std::vector<std::string>{"default", "resized", "resized"}));
}

TEST_F(MRAIDActionMonitor, ARefusedChangeNeverTakesEffectLater) {
    showBanner();
    loadPage();
    auto monitor = GADMRAIDActionMonitor::make(ad_, ad_, webAdView_, configuration_);
    send("mraidLoaded");
    touchBanner();
    send("mraid?a=resize&width=300&height=100&offsetX=0&offsetY=0&customClosePosition=top-right&allowOffscreen=false");
    ASSERT_EQ(monitor->currentMRAIDState(), "resized");
    // At 35 + 600 = 635 the right edge lies outside the portrait window. The refused properties
    // must be dropped here, or the fitting done after the rotation could pick them up.
    send("mraid?a=resize&width=600&height=100&offsetX=0&offsetY=0&customClosePosition=top-right&allowOffscreen=false");
    EXPECT_EQ(errors(received()),
              (std::vector<Value::Dictionary>{
                  {{"message",
                    "Received invalid resize properties {width: 600, height: 100, offsetX: 0, offsetY: 0, "
                    "customClosePosition: 0, allowOffscreen: NO, collapsible: NO}. Ad too large for window. Ad size: "
                    "{600, 100}, window size {390, 844}."},
                   {"action", "setResizeProperties"}}}));

    // Landscape has room for the refused size; the creative, told it was refused, keeps its own.
    window_->windowScene()->setInterfaceOrientation(UIInterfaceOrientation::LandscapeRight);
    // The clock moves in two steps with a pump after each, so that work started by the rotation
    // can run and its follow-up gets time as well.
    clock_->advance(0.3);
    pump();
    clock_->advance(0.4);
    pump();
    EXPECT_EQ(monitor->currentMRAIDState(), "resized");
    EXPECT_EQ(monitor->resizePresenter()->resizeProperties().size().width, 300);
    EXPECT_EQ(frameInWindow(webAdView_).size.width, 300);
    // Looks through the whole history, since a width of 600 that was announced for a moment and
    // then corrected would not show in the final frame.
    for (const auto& size : parametersOf(received(), "onSizeChanged", {"width"})) EXPECT_NE(size.at("width"), Value(600));
}

TEST_F(MRAIDActionMonitor, AResizeThatNoLongerFitsAfterRotationEnds) {
    showBanner();
    loadPage();
    auto monitor = GADMRAIDActionMonitor::make(ad_, ad_, webAdView_, configuration_);
    send("mraidLoaded");
    touchBanner();
    // In portrait this spans x 5 to 385 and y 200 to 580, inside the 390 by 844 window, so the
    // resize starts out valid and the rotation alone is what ends it.
    send("mraid?a=resize&width=380&height=380&offsetX=-30&offsetY=-200&customClosePosition=top-right&allowOffscreen=false");
    ASSERT_EQ(monitor->currentMRAIDState(), "resized");

    window_->windowScene()->setInterfaceOrientation(UIInterfaceOrientation::LandscapeRight);
    clock_->advance(0.3);
    pump();
    clock_->advance(0.2);
    pump();
    // The creative is told the reason in addition to the state change. The resize then ends as a
    // normal close does, with the state "default" and the web view back in the swappable view.
    EXPECT_EQ(errors(received()), (std::vector<Value::Dictionary>{
                                      {{"message", "Resize properties became invalid after device rotation."},
                                       {"action", "resize"}}}));
    EXPECT_EQ(states(receivedWithStates(3)), (std::vector<std::string>{"default", "resized", "default"}));
    EXPECT_EQ(webAdView_->superview(), swappableView_);
}

TEST_F(MRAIDActionMonitor, TheScriptsOwnRefusalsAreReportedLikeTheHosts) {
    struct Case {
        const char* name;
        std::string action;
        bool reported;
    };
    // A report needs both a message and an action, and a message of 1025 characters is dropped as
    // a whole instead of being shortened. The first case also shows that the query is decoded: %20
    // becomes a space and %22 a quotation mark.
    const Case cases[] = {
        {"a refusal", "mraid?a=error&message=Unknown%20event%20%22tick%22.&action=addEventListener", true},
        {"no message", "mraid?a=error&action=addEventListener", false},
        {"no action", "mraid?a=error&message=Unknown%20event.", false},
        {"a message too long to log", "mraid?a=error&action=open&message=" + std::string(1025, 'x'), false},
    };
    loadPage();
    auto monitor = GADMRAIDActionMonitor::make(ad_, ad_, webAdView_, configuration_);
    // Before MRAID has loaded, too: the script may refuse a call while it loads.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so it sees that case's reports alone, unlike the page's errors,
        // which add up. This is why the later cases expect one old error on the page but no report
        // here.
        adstest::ErrorReports reports;
        send(c.action);
        const auto reported = errors(received());
        if (c.reported) {
            EXPECT_EQ(reported, (std::vector<Value::Dictionary>{
                                    {{"message", "Unknown event \"tick\"."}, {"action", "addEventListener"}}}));
            EXPECT_EQ(reports.messages(), (std::vector<std::string>{"MRAID error: Unknown event \"tick\"."}));
        } else {
            EXPECT_EQ(reported.size(), 1u) << "only the first case's";
            EXPECT_TRUE(reports.messages().empty());
        }
    }
}

// Each unload command is announced, even a repeated one and even with no resize to end. When the
// banner is resized, the third command is both announced and closes the resize, which returns the
// state to "default".
TEST_F(MRAIDActionMonitor, UnloadIsAnnouncedOnTheAdAndEndsAResize) {
    showBanner();
    loadPage();
    auto monitor = GADMRAIDActionMonitor::make(ad_, ad_, webAdView_, configuration_);
    int unloads = 0;
    GADObserverCollection observers;
    observers.addObserverForName("com.zivire.ad.mraid.unload.did", ad_, nullptr, [&](const GADNotification&) { ++unloads; });
    send("mraidLoaded");
    send("mraid?a=unload");
    send("mraid?a=unload");
    EXPECT_EQ(unloads, 2);

    touchBanner();
    send(kValidResize);
    receivedWithStates(2);
    ASSERT_EQ(monitor->currentMRAIDState(), "resized");
    send("mraid?a=unload");
    clock_->advance(0.2);
    pump();
    EXPECT_EQ(unloads, 3);
    EXPECT_EQ(states(receivedWithStates(3)), (std::vector<std::string>{"default", "resized", "default"}));
}

// The monitor's state and what the creative has been told differ for a while: the monitor says
// "expanded" at once, but the page has received just "default". The new state is held back until a
// new place can go with it, so the creative does not hear of an expansion while its frame is still
// the old one.
TEST_F(MRAIDActionMonitor, AnExpandWaitingToBePresentedIsToldWithItsPlaceNotWithAnExposure) {
    showBanner();
    loadPage();
    auto monitor = GADMRAIDActionMonitor::make(ad_, ad_, webAdView_, configuration_);
    send("mraidLoaded");
    // The expand is announced; its presentation still waits (behind another's dismissal).
    auto controller = GADFullScreenAdViewController::make(UIView::make(), GADEventContext::rootContext());
    // The notification is posted on the web view and hands over the controller under "presenter".
    // That is how the monitor reaches its close button, whose settings are checked below.
    GADPostNotification("com.zivire.mt.ad.expand.will", webAdView_, {}, GADUserInfoObjects{{"presenter", controller}});
    ASSERT_EQ(monitor->currentMRAIDState(), "expanded");
    // The expand's close region becomes the MRAID one: top right, 50 x 50, kept under a custom close.
    EXPECT_EQ(controller->closeButton()->preferredPosition(), 0);
    EXPECT_EQ(controller->closeButton()->preferredTapSize(), (CGSize{50, 50}));
    EXPECT_TRUE(controller->closeButton()->enabledOnCustomClose());

    // Only the exposure changes: the banner is still at its old place.
    bannerView_->setHidden(true);
    clock_->advance(0.4);
    auto messages = received();
    EXPECT_EQ(parametersOf(messages, "onExposureChanged", {"exposedPercentage"}).back(),
              (Value::Dictionary{{"exposedPercentage", 0}}));
    EXPECT_EQ(states(messages), (std::vector<std::string>{"default"}));

    // A new place brings the new state with it, right after it.
    bannerView_->setFrame({{35, 500}, {320, 50}});
    clock_->advance(0.4);
    messages = received();
    const std::vector<std::string> all = names(messages);
    // Compares the tail alone. The banner is still hidden, so its exposure stays at 0 and is not
    // sent again between the new place and the state.
    EXPECT_EQ(std::vector<std::string>(all.end() - 3, all.end()),
              (std::vector<std::string>{"onSizeChanged", "onDefaultPositionReceived", "onStateChanged"}));
    EXPECT_EQ(states(messages), (std::vector<std::string>{"default", "expanded"}));
}

// A host controller whose mask the orientation properties set.
class OrientationProperties : public MRAIDBannerTest {
protected:
    // The configuration names a presenting controller where the banner tests name a swappable
    // view. It is local to this method, so the fixture's own configuration_ plays no part here.
    // The monitor comes after the page is loaded and before "mraidLoaded", so the tests begin with
    // a monitor that is past its startup.
    void SetUp() override {
        MRAIDBannerTest::SetUp();
        controller_ = GADFullScreenAdViewController::make(UIView::make(), GADEventContext::rootContext());
        auto configuration =
            GADExpandActionMonitorConfiguration::makeWithPresenter(controller_, nullptr, false, clickProtection_, {});
        showBanner();
        loadPage();
        monitor_ = GADMRAIDActionMonitor::make(ad_, ad_, webAdView_, configuration);
        send("mraidLoaded");
    }
    std::shared_ptr<GADFullScreenAdViewController> controller_;
    std::shared_ptr<GADMRAIDActionMonitor> monitor_;
};

TEST_F(OrientationProperties, SetTheMasksOfTheHostController) {
    struct Case {
        const char* query;
        UIInterfaceOrientationMask held;
        UIInterfaceOrientationMask expected;
    };
    // The masks are sums of UIKit's orientation bits: 2 and 4 for the portrait family, 16 and 8
    // for landscape, so 6, 24 and 30 mean portrait, landscape and both. Allowing changes outweighs
    // a forced portrait and gives 30. With "none" the result depends on the mask already held: 24
    // stays, while 30 shrinks to the current portrait, 2. An unknown word gives 0.
    const Case cases[] = {
        {"allowOrientationChange=true&forceOrientation=portrait", 0, 30},
        {"forceOrientation=landscape", 0, 24},
        {"allowOrientationChange=false&forceOrientation=portrait", 0, 6},
        {"forceOrientation=none", 30, 2},  // both families allowed: the current orientation only
        {"forceOrientation=none", 24, 24},
        {"forceOrientation=sideways", 30, 0},
    };
    // No expand has been announced; the state comes from the presenter in the configuration.
    EXPECT_EQ(monitor_->currentMRAIDState(), "expanded");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // Sets the starting mask anew, as the request before has left its own result on the
        // controller.
        controller_->setAdOrientations(c.held);
        send(std::string("mraid?a=setOrientationProperties&animationDuration=0.5&") + c.query);
        EXPECT_EQ(controller_->adOrientations(), c.expected);
    }
    EXPECT_TRUE(errors(received()).empty());
}

TEST_F(OrientationProperties, OnlyAFiniteNonNegativeAnimationDurationIsKept) {
    // "1e400" is too large for a double and "abc" is no number. These and the negative value give
    // 0, and since 0.5 was stored first, the next case shows that a bad duration replaces the old
    // one instead of leaving it in place.
    const std::pair<const char*, double> cases[] = {{"0.5", 0.5}, {"-2", 0}, {"1e400", 0}, {"abc", 0}};
    for (const auto& [duration, expected] : cases) {
        SCOPED_TRACE(duration);
        send(std::string("mraid?a=setOrientationProperties&forceOrientation=any&animationDuration=") + duration);
        EXPECT_EQ(controller_->orientationUpdateAnimationDuration(), expected);
    }
}

// A missing forceOrientation makes the request invalid: the held mask of 24 stays and an error is
// sent. An unknown word is treated differently, as the mask test shows: it sets the mask to 0 and
// sends no error.
TEST_F(OrientationProperties, WithoutATextForcedOrientationNothingChanges) {
    controller_->setAdOrientations(24);
    send("mraid?a=setOrientationProperties&allowOrientationChange=true");
    EXPECT_EQ(controller_->adOrientations(), 24u);
    EXPECT_EQ(errors(received()), (std::vector<Value::Dictionary>{{{"message", "Received invalid orientation properties"},
                                                                   {"action", "setOrientationProperties"}}}));
}

TEST_F(OrientationProperties, TheHostControllersCloseRegionIsTheMRAIDOne) {
    const auto button = controller_->closeButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->preferredPosition(), 0) << "top right";
    EXPECT_EQ(button->preferredTapSize(), (CGSize{50, 50}));
    EXPECT_TRUE(button->enabledOnCustomClose());
}

// The presented host controller turns its content when the application cannot take the wanted
// orientation, and the creative's screen information names the orientation it forced.
TEST_F(OrientationProperties, ScreenInfoNamesTheForcedOrientation) {
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"force_orientation_no_multiscene", Value(true)}});
    // The controller has to be on screen for this test, because turning the content is the work of
    // a presented controller. The clock and the pumps let the presentation finish.
    GADPresentWithPresenter(controller_, window_->rootViewController(), nullptr, nullptr);
    pump();
    clock_->advance(0.5);
    pump();
    // The forced orientation of the last screen information the creative received; "-" for none.
    const auto lastForced = [&] {
        // A message without the key yields an empty dictionary, which the next lines turn into
        // "-". That keeps "sent, but nothing forced" apart from "nothing sent".
        const auto all = parametersOf(received(), "onScreenInfoChanged", {"forcedOrientation"});
        if (all.empty()) return std::string("no screen information");
        return all.back().empty() ? std::string("-") : all.back().at("forcedOrientation").stringValue();
    };
    EXPECT_EQ(lastForced(), "-");
    send("mraid?a=setOrientationProperties&forceOrientation=landscape");
    // The value is a single UIKit orientation and not a mask: 3 is landscape right, and 1,
    // expected further down, is portrait.
    EXPECT_EQ(controller_->forcedAdOrientation(), 3);
    EXPECT_EQ(lastForced(), "l");
    // The scene is turned to landscape first, so that the portrait request again asks for
    // something the scene does not show.
    window_->windowScene()->setInterfaceOrientation(UIInterfaceOrientation::LandscapeRight);
    pump();
    send("mraid?a=setOrientationProperties&forceOrientation=portrait");
    EXPECT_EQ(controller_->forcedAdOrientation(), 1);
    EXPECT_EQ(lastForced(), "p");
    send("mraid?a=setOrientationProperties&forceOrientation=any");
    EXPECT_EQ(lastForced(), "-");
    GADDismissPresenter(controller_);
    clock_->advance(0.5);
    pump();
}

// The notification carries no user info, so the monitor falls back on its general message and
// still names "expand" as the action that failed.
TEST_F(MRAIDActionMonitor, ABlockedExpandWithoutAReasonHasTheGeneralOne) {
    showBanner();
    loadPage();
    auto monitor = GADMRAIDActionMonitor::make(ad_, ad_, webAdView_, configuration_);
    send("mraidLoaded");
    GADPostNotification(kGADMRAIDExpandBlockedNotification, webAdView_);
    pump();
    EXPECT_EQ(errors(received()),
              (std::vector<Value::Dictionary>{{{"message", "Expanding ad failed."}, {"action", "expand"}}}));
}

// The same first request is an error in WithoutATextForcedOrientationNothingChanges, where a host
// controller exists. Here the monitor has a swappable view instead, and neither an incomplete nor
// an empty request is reported, so the missing controller counts before the properties are judged.
TEST_F(MRAIDActionMonitor, OrientationPropertiesWithoutAHostControllerAreIgnored) {
    showBanner();
    loadPage();
    auto monitor = GADMRAIDActionMonitor::make(ad_, ad_, webAdView_, configuration_);
    send("mraidLoaded");
    send("mraid?a=setOrientationProperties&allowOrientationChange=true");
    send("mraid?a=setOrientationProperties");
    EXPECT_TRUE(errors(received()).empty());
}

}  // namespace
