// The monitors with real creatives from the devserver: content heights of a fluid creative and
// a creative that sends each small action.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ProcessServer.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/render/monitors/GADAdLoadMonitor.h"
#include "ads/render/monitors/GADAppEventMonitor.h"
#include "ads/render/monitors/GADContentSizeMonitor.h"
#include "ads/render/monitors/GADDelayPageCloseMonitor.h"
#include "ads/render/monitors/GADLocalStorageMonitor.h"
#include "ads/render/views/GADFluidSizedAdView.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewController.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/ads/SDKConsole.h"

namespace {

using namespace platform;

// Stands in for the ad the monitors act on. Each override logs its name before forwarding to the
// base class, so the base behaviour still runs and the order of events can be compared with an
// expected list.
class RecordingAd : public GADAdContent {
public:
    RecordingAd() : GADAdContent(GADEventContext::rootContext()) {}
    void startDelayPageClose() override {
        events.push_back("start delay");
        GADAdContent::startDelayPageClose();
    }
    void endDelayPageClose() override {
        events.push_back("end delay");
        GADAdContent::endDelayPageClose();
    }
    std::vector<std::string> events;
};

class CreativeMonitors : public adstest::AdsUITest {
protected:
    void SetUp() override {
        adstest::AdsUITest::SetUp();
        // Loads started before the SDK is initialized are refused unless this setting is on, so
        // load() would report a failure without it. It follows the base SetUp and is undone in
        // TearDown, because the settings object is shared by the whole process.
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"allow_early_networking_before_init", Value(true)}});
        window_ = makeWindow(makeScene());
    }
    void TearDown() override {
        GADSettings::sharedInstance()->resetToDefaults();
        adstest::AdsUITest::TearDown();
    }

    std::shared_ptr<GADWebAdView> makeView(CGRect frame) {
        auto view = GADWebAdView::make(frame, GADEventContext::rootContext());
        window_->addSubview(view);
        return view;
    }
    // False means either that the completion brought an error or that it never came before the
    // wait gave up. The two flags live on the heap and are captured by value, so a completion
    // arriving after the wait has ended still writes to valid memory.
    static bool load(const std::shared_ptr<GADWebAdView>& view, const std::string& file) {
        auto done = std::make_shared<bool>(false);
        auto failed = std::make_shared<bool>(false);
        view->loadURL(*URL::fromString(devservertest::processServer().baseURL() + "/fixtures/creatives/" + file),
                      [done, failed](std::optional<Error> error) {
                          *done = true;
                          *failed = error.has_value();
                      });
        return adstest::waitUntil([&] { return *done; }) && !*failed;
    }

    // Every "com.zivire.ad.size-change.did" height posted on the ad.
    void recordHeights(const std::shared_ptr<GADAdContent>& ad) {
        observers_.addObserverForName(
            "com.zivire.ad.size-change.did", ad, nullptr, [this](const GADNotification& notification) {
                auto height = notification.userInfo.find("height");
                // A notification without a height is recorded as -100, which none of the tests
                // expect. It therefore can't be mistaken for a posted 0 or for the -1 that stands
                // for an unanswered height query.
                heights_.push_back(height != notification.userInfo.end() ? height->second.doubleValue() : -100);
            });
    }

    std::shared_ptr<UIWindow> window_;
    GADObserverCollection observers_;
    std::vector<double> heights_;
};

// The four sends leave three heights: the first 80 is posted, the repeated 80 is not, a missing
// height parameter is posted as 0, and 80.5 keeps its fraction.
TEST_F(CreativeMonitors, ReportedHeightsArePostedOnceEach) {
    auto ad = std::make_shared<RecordingAd>();
    recordHeights(ad);
    auto view = makeView(CGRectMake(0, 0, 320, 50));
    auto monitor = GADContentSizeMonitor::make(view, ad);
    auto send = [&](const std::string& raru) {
        // Hands the action straight to the navigation callback, as if the page had asked for that
        // URL, so no creative has to be loaded. The pump after it lets the resulting notification
        // arrive before the next action is sent.
        view->webViewControllerShouldStartLoadWithRequest(
            *view->webViewController(), URLRequest(*URL::fromString("raru://sdk/" + raru)), WKNavigationType::Other);
        pump();
    };
    send("contentSize?height=80");
    send("contentSize?height=80");
    send("contentSize");
    send("contentSize?height=80.5");
    EXPECT_EQ(heights_, (std::vector<double>{80, 0, 80.5}));
}

TEST_F(CreativeMonitors, AFluidCreativesHeightReachesItsFluidView) {
    auto ad = std::make_shared<RecordingAd>();
    recordHeights(ad);
    auto view = makeView(CGRectMake(0, 0, 320, 50));
    auto monitor = GADContentSizeMonitor::make(view, ad);
    auto fluid = GADFluidSizedAdView::make(view, ad);
    ASSERT_TRUE(load(view, "fluid-banner.html"));
    // The height has to travel from the page through the monitor to the fluid view, which happens
    // some time after the load completes, hence a wait and not a direct comparison.
    ASSERT_TRUE(adstest::waitUntil([&] { return fluid->contentHeight() == 120; }));
    EXPECT_EQ(heights_.back(), 120);

    // The page can no longer answer: the next size change posts -1.
    adstest::SDKConsole console;
    bool removed = false;
    // The trailing "true" gives the script a plain result to hand back. The wait for that result
    // matters: if the frame changed first, the page could still answer the height query and -1
    // would not be posted.
    view->webViewController()->webView()->evaluateJavaScript("delete window.VIRA_GetContentHeight; true",
                                                             [&](Result<Value>) { removed = true; });
    ASSERT_TRUE(adstest::waitUntil([&] { return removed; }));
    // Narrowing the width from 320 to 300 is the size change that makes the monitor ask the page
    // again. Layout is run by hand, so the test does not depend on a layout pass of the window.
    view->setFrame(CGRectMake(0, 0, 300, 50));
    view->layoutSubviews();
    ASSERT_TRUE(adstest::waitUntil([&] { return heights_.back() == -1; }));
    EXPECT_EQ(monitor->lastObservedContentHeight(), -1);
    EXPECT_TRUE(console.contains("Could not get content height from ad JavaScript.\u00a0"));
}

TEST_F(CreativeMonitors, ACreativeSendingEverySmallAction) {
    // The defaults outlast a single test, so a value left from an earlier run is cleared first.
    // Otherwise the null check at the end could fail for a reason unrelated to this creative.
    UserDefaults::standard()->removeObject("sonvale_creative_key");
    auto ad = std::make_shared<RecordingAd>();
    recordHeights(ad);
    auto view = makeView(CGRectMake(0, 0, 320, 50));
    std::vector<std::string> appEvents;
    observers_.addObserverForName("com.zivire.mt.ad.receive-app-event.did", ad, nullptr,
                                  [&](const GADNotification& notification) {
                                      appEvents.push_back(notification.userInfo.at("name").stringValue() + "=" +
                                                          notification.userInfo.at("info").stringValue());
                                  });
    int loadCompletions = 0;
    std::optional<Error> loadError;
    auto loadMonitor = GADAdLoadMonitor::make(view, [&](std::optional<Error> error) {
        ++loadCompletions;
        loadError = std::move(error);
    });
    // The monitors are made before the page is loaded, because the creative may send its actions
    // while loading and a monitor made later would miss them. They are kept in locals so that they
    // live until the checks are done.
    auto delayMonitor = GADDelayPageCloseMonitor::make(ad, view);
    auto appEventMonitor = GADAppEventMonitor::make(ad, view);
    auto storageMonitor = GADLocalStorageMonitor::make(view);
    auto sizeMonitor = GADContentSizeMonitor::make(view, ad);

    ASSERT_TRUE(load(view, "actions.html"));
    loadMonitor->assetsDidFinishLoadWithError(std::nullopt);
    // The count is compared with exactly 1, so a second completion that came before both delay
    // events would keep the condition false and fail the wait.
    ASSERT_TRUE(adstest::waitUntil([&] { return loadCompletions == 1 && ad->events.size() == 2; }));
    EXPECT_EQ(loadError, std::nullopt);
    EXPECT_EQ(appEvents, std::vector<std::string>{"color=blue"});
    EXPECT_EQ(ad->events, (std::vector<std::string>{"start delay", "end delay"}));
    ASSERT_FALSE(heights_.empty());
    EXPECT_EQ(heights_.front(), 50);
    // Written, then cleared again by the creative.
    EXPECT_TRUE(UserDefaults::standard()->objectForKey("sonvale_creative_key").isNull());
}

}  // namespace
