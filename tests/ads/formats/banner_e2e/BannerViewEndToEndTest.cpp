// A banner view end to end: a 320 x 50 banner in a window loads through the SDK Core page and
// the ad server, is rendered by the first-party banner renderer, swaps the creative in and tells
// its delegate before announcing the ad; once seen it pings its load and one-pixel URLs, each
// click pings, a flow-control reply pays once, and it refreshes on the server's interval only
// while it can be seen (on the virtual clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "AdsUITest.h"
#include "PageRoadSupport.h"
#include "WebAdViewLookup.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/js/GADJSContextController.h"
#include "ads/core/js/GADSDKCoreContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADURLSessionTransaction.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/formats/banner/GADBannerView.h"
#include "ads/formats/banner/GADInternalBannerView.h"
#include "ads/formats/banner/GADRefreshMonitor.h"
#include "ads/formats/banner/GADRefreshTimer.h"
#include "ads/formats/banner/VUZBannerView.h"
#include "ads/measure/visibility/GADContainerAdView.h"
#include "ads/request/loader/GADAdLoader.h"
#include "ads/render/web/GADJSContext.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewController.h"
#include "ads/request/render/GADAdRendering.h"
#include "ads/request/render/GADResponseInfo.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/util/Base64.h"
#include "tests/ads/SDKConsole.h"

using platform::Value;
using namespace pageroad;

namespace {

using adstest::webAdViewIn;

// Writes each callback into the shared event list under its own fixed name. The fixture's
// notification observer appends to the same list, so one vector comparison checks which callbacks
// came and their order relative to the ad's announcement.
class RecordingDelegate : public GADBannerViewDelegate {
public:
    explicit RecordingDelegate(std::vector<std::string>& events) : events_(events) {}
    void bannerViewDidReceiveAd(GADBannerView&) override { events_.push_back("bannerViewDidReceiveAd:"); }
    void bannerViewDidFailToReceiveAdWithError(GADBannerView&, const platform::Error& error) override {
        // The error code is appended to the name, so a test can expect the whole string: an ad of
        // the wrong format shows up as "bannerView:didFailToReceiveAdWithError: 11", a no-fill as
        // the same text ending in 1.
        events_.push_back("bannerView:didFailToReceiveAdWithError: " + std::to_string(error.code()));
    }
    void bannerViewDidRecordImpression(GADBannerView&) override { events_.push_back("bannerViewDidRecordImpression:"); }
    void bannerViewDidRecordClick(GADBannerView&) override { events_.push_back("bannerViewDidRecordClick:"); }
    void bannerViewWillPresentScreen(GADBannerView&) override { events_.push_back("bannerViewWillPresentScreen:"); }
    void bannerViewWillDismissScreen(GADBannerView&) override { events_.push_back("bannerViewWillDismissScreen:"); }
    void bannerViewDidDismissScreen(GADBannerView&) override { events_.push_back("bannerViewDidDismissScreen:"); }

private:
    // Held by reference: the list belongs to the fixture and has to outlive this delegate.
    std::vector<std::string>& events_;
};

// Gives the tests below a window, a delegate and an event list on a freshly configured SDK. The
// helpers build on each other: placedBanner sets the server's answer and places the view,
// loadingBanner also starts the load, and loadedBanner also waits for the result. The static
// helpers read back what the ad server saw.
class BannerViewEndToEnd : public adstest::AdsUITest {
protected:
    void SetUp() override {
        AdsUITest::SetUp();
        pointAtDevserver();
        window_ = makeWindow(makeScene());
        // Listens for the announcement from whatever object posts it and keeps those whose object
        // is a GADBannerAd. A loaded banner therefore gives two entries, one from the delegate and
        // one from here, and loadedBanner counts on that pair.
        observers_.addObserverForName("com.zivire.ad.attached-format.did", GADObserverCollection::allObjects(), nullptr,
                                      [this](const GADNotification& notification) {
                                          if (std::dynamic_pointer_cast<GADBannerAd>(notification.object)) {
                                              events_.push_back("com.zivire.ad.attached-format.did");
                                          }
                                      });
    }
    void TearDown() override {
        // Tests install observers that write into their own local variables, so the hook is
        // cleared here along with the settings and does not carry over into the next test.
        GADSetErrorEventObserverForTesting(nullptr);
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }

    // A 320 x 50 banner in the window's root view, not loading yet.
    std::shared_ptr<GADBannerView> placedBanner(const std::string& adUnit, const std::string& answer) {
        // The answer is stored under the ad unit and has to be there before the load starts. It
        // stays in force until another post replaces it, which the tests use to change what a
        // later request gets. The JSON is joined from plain strings, so neither name may contain a
        // quote or a backslash.
        control("POST", "/adserver/control/answer", R"({"ad_unit": ")" + adUnit + R"(", "answer": ")" + answer + R"("})");
        auto banner = GADBannerView::make(GADAdSizeBanner);
        banner->setAdUnitID(adUnit);
        banner->setRootViewController(window_->rootViewController());
        banner->setDelegate(delegate_);
        // The banner joins the window before any load, because the request describes its bounds
        // and parent views, and because the refresh interval runs only for a banner that can be
        // seen.
        window_->rootViewController()->view()->addSubview(banner);
        return banner;
    }

    // A 320 x 50 banner in the window's root view, loading.
    std::shared_ptr<GADBannerView> loadingBanner(const std::string& adUnit, const std::string& answer) {
        auto banner = placedBanner(adUnit, answer);
        // A null request is enough for a load: the ad unit, root controller and delegate were set
        // on the view beforehand.
        banner->loadRequest(nullptr);
        return banner;
    }

    // A loaded 320 x 50 banner in the window's root view.
    std::shared_ptr<GADBannerView> loadedBanner(const std::string& adUnit, const std::string& answer = "banner") {
        auto banner = loadingBanner(adUnit, answer);
        // Waits for the count alone: the delegate's call and the announcement make two. A load
        // that fails gives one event and runs into the time-out. This is an EXPECT, so the banner
        // is returned even then, and callers assert that an ad is there before they use it.
        EXPECT_TRUE(waitFor([&] { return events_.size() >= 2; }));
        return banner;
    }

    // Counts the requests the server has recorded for one ad unit, the first load included, so a
    // single refresh makes it 2. The tests that load use an ad unit of their own, which keeps the
    // counts apart. An answer that is not an array counts as 0.
    static size_t requestsFor(const std::string& adUnit) {
        size_t count = 0;
        auto requests = control("GET", "/adserver/control/requests");
        // The conditional yields a temporary array, which the loop keeps alive until it ends.
        // Pointers found inside an entry are therefore good within the loop and not after it.
        for (const auto& entry : requests.isArray() ? *requests.asArray() : Value::Array{}) {
            const auto* unit = entry.find("ad_unit");
            if (unit && *unit == Value(adUnit)) ++count;
        }
        return count;
    }

    // The signals the ad server received with the last request for the ad unit.
    static Value sentSignals(const std::string& adUnit) {
        Value sent;
        auto requests = control("GET", "/adserver/control/requests");
        for (const auto& entry : requests.isArray() ? *requests.asArray() : Value::Array{}) {
            const auto* unit = entry.find("ad_unit");
            if (unit && *unit == Value(adUnit)) {
                // Copied out, since the entry goes away with the loop. Later matches overwrite
                // earlier ones, so the last request that carried signals wins. Without a match the
                // result stays a default Value, which callers catch by checking for a dictionary
                // or for the key.
                if (const auto* signals = entry.find("signals")) sent = *signals;
            }
        }
        return sent;
    }

    // Runs a script in the creative and lets what it starts reach the SDK.
    static Value inCreative(const std::shared_ptr<GADWebAdView>& view, const std::string& script) {
        bool done = false;
        Value answer;
        // The script's result arrives through a callback, so the helper waits for it and turns the
        // call into a synchronous one. A script error also sets done: the wait then ends at once
        // and the default Value is returned, which makes the caller's comparison fail instead of
        // hanging.
        view->webViewController()->webView()->evaluateJavaScript(script, [&](platform::Result<Value> result) {
            if (result.ok()) answer = *result;
            done = true;
        });
        adstest::waitUntil([&] { return done; }, 30);
        return answer;
    }

    std::shared_ptr<platform::UIWindow> window_;
    // Declared ahead of delegate_, whose initialiser takes a reference to it. Members are built in
    // declaration order and destroyed in reverse, so swapping the two would hand the delegate a
    // list that does not exist yet.
    std::vector<std::string> events_;
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>(events_);
    GADObserverCollection observers_;
};

TEST_F(BannerViewEndToEnd, ShowsTheCreativeInTheWindowAndTellsTheDelegateBeforeAnnouncingTheAd) {
    auto banner = loadedBanner("banner-e2e");
    // The whole list is compared, so an extra event, a missing one or the announcement coming
    // before the delegate's call each fail the test.
    const std::vector<std::string> expected = {"bannerViewDidReceiveAd:", "com.zivire.ad.attached-format.did"};
    EXPECT_EQ(events_, expected);
    const auto& ad = banner->bannerView()->bannerAd();
    ASSERT_TRUE(ad);
    // The first-party renderer's container holds the creative.
    auto container = std::dynamic_pointer_cast<GADContainerAdView>(ad->adView());
    ASSERT_TRUE(container);
    EXPECT_EQ(container->superview(), banner->bannerView());
    auto adView = webAdViewIn(container);
    ASSERT_TRUE(adView);
    // The creative's view reports this very window, which shows that the chain from banner to
    // container to web view is attached to the screen and not merely built.
    EXPECT_EQ(adView->window(), window_);
    EXPECT_FALSE(banner->bannerView()->isHidden());
    EXPECT_EQ(banner->frame().size.width, 320);
    EXPECT_EQ(banner->frame().size.height, 50);
    // Read from inside the page, so it proves that the creative's own markup is in the document.
    // The width check after it shows that the page is laid out at the banner's 320 points.
    EXPECT_EQ(inCreative(adView, "document.getElementById('creative').textContent"), Value("Local banner"));
    EXPECT_EQ(inCreative(adView, "window.innerWidth").doubleValue(), 320);
    // The banner fixture's interval; the timer waits for the ad's first resume notice.
    ASSERT_TRUE(banner->bannerView()->refreshTimer());
    EXPECT_EQ(banner->bannerView()->refreshTimer()->refreshInterval(), 60);
    // With the plain banner answer the load delay reads -1, and the next ad is requested when the
    // interval ends. The preload tests further down use the banner_preload answer, which does set
    // a delay.
    EXPECT_EQ(banner->bannerView()->refreshLoadDelayInterval(), -1);
}

// Nobody touches a creative that loops as it loads: its web process is found not answering and
// ended some seconds later (on real time), the load fails, and the banner takes the next ad.
TEST_F(BannerViewEndToEnd, ALoopingCreativeFailsAndTheBannerTakesTheNextAd) {
    // Uses loadingBanner, because loadedBanner would wait for two events and a failed load reports
    // one.
    auto banner = loadingBanner("banner-e2e-loop", "banner_loop");
    // The limit is raised to 60 because the hung page is detected on real time, which takes longer
    // than an ordinary load.
    ASSERT_TRUE(waitFor([&] { return !events_.empty(); }, 60));
    EXPECT_EQ(events_, std::vector<std::string>{"bannerView:didFailToReceiveAdWithError: 11"});
    EXPECT_FALSE(banner->bannerView()->bannerAd());

    // Emptied so that the next wait counts the second load's events alone; with the failure still
    // in the list, one new event would already make two.
    events_.clear();
    // Same ad unit, new answer: the banner object and its settings stay as they were, so the
    // success that follows shows that the failed load left nothing behind that blocks the next
    // one.
    control("POST", "/adserver/control/answer", R"({"ad_unit": "banner-e2e-loop", "answer": "banner"})");
    banner->loadRequest(nullptr);
    ASSERT_TRUE(waitFor([&] { return events_.size() >= 2; }));
    const std::vector<std::string> expected = {"bannerViewDidReceiveAd:", "com.zivire.ad.attached-format.did"};
    EXPECT_EQ(events_, expected);
    auto adView = webAdViewIn(banner->bannerView()->bannerAd()->adView());
    ASSERT_TRUE(adView);
    EXPECT_EQ(inCreative(adView, "document.getElementById('creative').textContent"), Value("Local banner"));
}

TEST_F(BannerViewEndToEnd, ACreativeStopRefreshActionIsLoggedAsInvalid) {
    std::vector<std::string> errorEvents;
    // Guards the message list, which the observer fills and the polling below reads; the observer
    // may be called on a thread other than the test's.
    std::mutex lock;
    GADSetErrorEventObserverForTesting([&](const std::string& message) {
        std::lock_guard<std::mutex> guard(lock);
        errorEvents.push_back(message);
    });
    auto banner = loadedBanner("banner-e2e-stop");
    const auto& ad = banner->bannerView()->bannerAd();
    ASSERT_TRUE(ad);
    auto adView = webAdViewIn(ad->adView());
    ASSERT_TRUE(adView);
    // Posts to the page's message handler just as a creative would, so the action takes the whole
    // way from the web view into the SDK instead of being called directly.
    inCreative(adView, "window.webkit.messageHandlers.gadRARUHandler.postMessage('raru://sdk/refresh?action=stop')");
    auto logged = [&] {
        // Locks anew on each poll and lets go between polls, so the observer can add its message
        // while the test waits. The text is compared whole: another refresh error would not
        // satisfy the test.
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& message : errorEvents) {
            if (message == "Invalid refresh action. stop") return true;
        }
        return false;
    };
    EXPECT_TRUE(waitFor(logged));
}

// Stands in for an app that asks the ad loader for banners. It stores what it is handed and counts
// the finish calls, so the test can wait for the end of loading and then inspect complete lists.
class BannerLoaderDelegate : public VUZBannerAdLoaderDelegate {
public:
    std::optional<Value::Array> validBannerSizesForAdLoader(GADAdLoader&) override {
        // One size is offered, the standard banner. The test later finds this same list in the
        // handed-out view's validAdSizes.
        return Value::Array{GADAdSizeToNSValue(GADAdSizeBanner)};
    }
    void adLoaderDidReceiveVUZBannerView(GADAdLoader&, std::shared_ptr<VUZBannerView> bannerView) override {
        // Keeps a strong reference, so the view and its ad are still there when the test looks at
        // them after the load.
        banners.push_back(bannerView);
    }
    void adLoaderDidFailToReceiveAdWithError(GADAdLoader&, const platform::Error& error) override {
        errors.push_back(error);
    }
    // Tells the loader that the finish callback is implemented. The test waits on the finishes
    // count, so it depends on this being true.
    bool respondsToDidFinishLoading() const override { return true; }
    void adLoaderDidFinishLoading(GADAdLoader&) override { ++finishes; }
    std::vector<std::shared_ptr<VUZBannerView>> banners;
    std::vector<platform::Error> errors;
    int finishes = 0;
};

TEST_F(BannerViewEndToEnd, TheAdLoaderHandsOutBannerViewsHoldingTheLoadedAd) {
    control("POST", "/adserver/control/answer", R"({"ad_unit": "banner-e2e-loader", "answer": "banner"})");
    auto loader = GADAdLoader::make("banner-e2e-loader", window_->rootViewController(), {"-1"}, std::nullopt);
    auto delegate = std::make_shared<BannerLoaderDelegate>();
    loader->setDelegate(delegate);
    ASSERT_EQ(loader->delegate(), delegate);
    loader->loadRequest(nullptr);
    // Waits for the finish call, not for the first banner, so the checks that there are no errors
    // and exactly one banner are made once loading is over.
    ASSERT_TRUE(waitFor([&] { return delegate->finishes == 1; }));
    EXPECT_TRUE(delegate->errors.empty());
    ASSERT_EQ(delegate->banners.size(), 1u);
    const auto& banner = delegate->banners[0];
    EXPECT_EQ(banner->adSize().size.width, 320);
    EXPECT_EQ(banner->adSize().size.height, 50);
    EXPECT_EQ(banner->adSize().flags, 0u);
    ASSERT_TRUE(banner->bannerView()->bannerAd());
    // The ad's view already sits in the wrapped banner view when the app receives it: the app adds
    // the outer view to its screen and has nothing to attach itself.
    EXPECT_EQ(banner->bannerView()->bannerAd()->adView()->superview(), banner->bannerView());
    EXPECT_EQ(banner->validAdSizes(), Value::Array{GADAdSizeToNSValue(GADAdSizeBanner)});
    // The ad was announced once, by the loader; the wrapped view tells no delegate.
    const std::vector<std::string> expected = {"com.zivire.ad.attached-format.did"};
    // Just the notification is expected. The fixture's delegate_ was not set on anything in this
    // test, and the loader's delegate writes to its own lists.
    EXPECT_EQ(events_, expected);
}

TEST_F(BannerViewEndToEnd, AFrameOf320By50IsTheStandardBannerSize) {
    // Builds the view from a frame alone, with no ad unit, window or load. The width and height
    // have to map to the standard size with flags 0, while the origin (10, 20) is kept as the
    // view's position.
    auto banner = GADBannerView::makeWithFrame(platform::CGRectMake(10, 20, 320, 50));
    EXPECT_EQ(banner->adSize().size.width, 320);
    EXPECT_EQ(banner->adSize().size.height, 50);
    EXPECT_EQ(banner->adSize().flags, 0u);
    EXPECT_EQ(banner->frame().origin.x, 10);
    EXPECT_EQ(banner->frame().origin.y, 20);
}

TEST_F(BannerViewEndToEnd, ANilRequestAsksForBannersAndASecondLoadAtTheSameSizeIsDropped) {
    control("POST", "/adserver/control/answer", R"({"ad_unit": "banner-e2e-twice", "answer": "banner"})");
    auto banner = GADBannerView::make(GADAdSizeBanner);
    banner->setAdUnitID("banner-e2e-twice");
    banner->setDelegate(delegate_);
    window_->rootViewController()->view()->addSubview(banner);
    // Two loads back to back, the second while the first is still under way. If both ran to the
    // end, the list would hold four events instead of two after the extra second of waiting below.
    banner->loadRequest(nullptr);
    banner->loadRequest(nullptr);
    ASSERT_TRUE(waitFor([&] { return events_.size() >= 2; }));
    // Nothing more arrives once the main loop has run what the first load left.
    waitFor([] { return false; }, 1);
    const std::vector<std::string> expected = {"bannerViewDidReceiveAd:", "com.zivire.ad.attached-format.did"};
    EXPECT_EQ(events_, expected);
    const Value sent = sentSignals("banner-e2e-twice");
    ASSERT_TRUE(sent.isDictionary());
    // The null request carried no ad types of its own, so the list the server received was filled
    // in by the banner view.
    const Value* adTypes = sent.find("ad_types");
    ASSERT_TRUE(adTypes);
    EXPECT_EQ(*adTypes, *Value::fromJSON(R"(["banner"])"));
}

TEST_F(BannerViewEndToEnd, TurningAutoloadOnLoadsABanner) {
    auto banner = placedBanner("banner-e2e-autoload", "banner");
    // There is no loadRequest in this test: the switch itself has to start the load. It is turned
    // on after the ad unit, the delegate and the window are in place, as the load uses them at
    // once.
    banner->setAutoloadEnabled(true);
    EXPECT_TRUE(banner->isAutoloadEnabled());
    ASSERT_TRUE(waitFor([&] { return events_.size() >= 2; }));
    EXPECT_EQ(events_, (std::vector<std::string>{"bannerViewDidReceiveAd:", "com.zivire.ad.attached-format.did"}));
    // Exactly one request, so enabling autoload does not start a second load beside the first.
    EXPECT_EQ(requestsFor("banner-e2e-autoload"), 1u);
}

TEST_F(BannerViewEndToEnd, AnAdOfAnotherFormatFailsWithCode11AndIsNamed) {
    std::mutex lock;
    std::vector<std::string> errorEvents;
    GADSetErrorEventObserverForTesting([&](const std::string& message) {
        std::lock_guard<std::mutex> guard(lock);
        errorEvents.push_back(message);
    });
    // The server answers this banner request with an interstitial. The load itself can succeed, so
    // the refusal has to come from the check on the ad's type.
    auto banner = loadingBanner("banner-e2e-wrong-format", "interstitial");
    ASSERT_TRUE(waitFor([&] { return !events_.empty(); }));
    EXPECT_EQ(events_, std::vector<std::string>{"bannerView:didFailToReceiveAdWithError: 11"});
    EXPECT_FALSE(banner->bannerView()->bannerAd());
    GADSetErrorEventObserverForTesting(nullptr);
    // Takes the same lock as the observer, so the search does not run while a message is being
    // added. The full list is printed on failure, because other error events may sit beside the
    // expected one.
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_NE(std::find(errorEvents.begin(), errorEvents.end(),
                        "Received invalid ad type for banner request. Ad: GADFullScreenAdContent"),
              errorEvents.end())
        << ::testing::PrintToString(errorEvents);
}

TEST_F(BannerViewEndToEnd, TheRequestCarriesTheBannersBoundsAndAncestry) {
    // The returned banner is dropped on purpose: the signals are read from the server's record of
    // the request, not from the view.
    loadedBanner("banner-e2e-placement");
    const Value sent = sentSignals("banner-e2e-placement");
    ASSERT_TRUE(sent.isDictionary());
    const Value* bounds = sent.find("ad_bounds");
    ASSERT_TRUE(bounds);
    // The origin is 0, 0 because the banner was added to the root view without being moved. A
    // helper that placed it elsewhere would change this expectation.
    EXPECT_EQ(*bounds, *Value::fromJSON(R"({"x": 0, "y": 0, "width": 320, "height": 50})"));
    // The engine view inside the banner, its parents nearest first, and the window's controller.
    const Value* hierarchy = sent.find("view_hierarchy");
    ASSERT_TRUE(hierarchy);
    EXPECT_EQ(*hierarchy, *Value::fromJSON(R"({
        "creator_class": "GADInternalBannerView",
        "parents": [
            {"type": "GADBannerView", "index_of_child": 0, "is_hidden": false, "clips_to_bounds": true},
            {"type": "UIView", "index_of_child": 0, "is_hidden": false, "clips_to_bounds": false},
            {"type": "UIWindow", "index_of_child": 0, "is_hidden": false, "clips_to_bounds": false}],
        "activity": "UIViewController"})"));
}

// Posts the ad's notifications by hand, so the relay from notification to delegate is tested
// without a real click or impression. Changes to the table of posts have to be matched in the
// expected list, since the list is compared in order.
TEST_F(BannerViewEndToEnd, TheAdsNotificationsReachTheDelegate) {
    auto banner = loadedBanner("banner-e2e-relay");
    std::vector<Value> paid;
    banner->setPaidEventHandler([&](const Value& value) { paid.push_back(value); });
    std::vector<std::string> errorEvents;
    GADSetErrorEventObserverForTesting([&](const std::string& message) { errorEvents.push_back(message); });
    // Drops the two events of the load, so that the list holds nothing but what the posts below
    // cause.
    events_.clear();
    const std::shared_ptr<platform::Object> ad = banner->bannerView()->bannerAd();
    struct Post {
        const char* name;
        Value::Dictionary userInfo;
    };
    const std::vector<Post> posts = {
        {"com.zivire.ad.impression.did", {}},
        {"com.zivire.ad.click.did", {}},
        {"com.zivire.ad.click.did", {{"sc", Value(true)}}},
        {"com.zivire.ad.adapter-click.did", {}},
        {"com.zivire.mt.intermission.begin.will", {}},
        {"com.zivire.mt.intermission.end.will", {}},
        {"com.zivire.mt.intermission.end.did", {}},
        {"com.zivire.ad.revenue.did", {}},
        {"com.zivire.ad.revenue.did", {{"ad_value", Value(Value::Dictionary{{"value", Value(0.25)}})}}},
    };
    // The nine posts should give six delegate calls, one paid event and one logged error. Three of
    // them are clicks of different kinds but yield two bannerViewDidRecordClick entries, so one is
    // not passed on. Of the two revenue posts, the one without a value is logged and the one with
    // 0.25 is paid.
    for (const Post& post : posts) GADPostNotification(post.name, ad, post.userInfo);
    // The result is ignored on purpose: if the wait runs out, the comparisons below show which
    // event is missing, which says more than a failed wait would.
    waitFor([&] { return paid.size() == 1 && events_.size() >= 6; }, 10);
    const std::vector<std::string> expected = {"bannerViewDidRecordImpression:", "bannerViewDidRecordClick:",
                                               "bannerViewDidRecordClick:",      "bannerViewWillPresentScreen:",
                                               "bannerViewWillDismissScreen:",   "bannerViewDidDismissScreen:"};
    EXPECT_EQ(events_, expected);
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0], Value(Value::Dictionary{{"value", Value(0.25)}}));
    // Asserted before the element is read, since indexing an empty vector is undefined behaviour.
    ASSERT_FALSE(errorEvents.empty());
    // The whole notification is described, not only its user info.
    EXPECT_EQ(errorEvents[0].rfind("Estimated revenue events must have an estimated value.\nEvent: {name = "
                                   "com.zivire.ad.revenue.did; object = ",
                                   0),
              0u)
        << errorEvents[0];
}

TEST_F(BannerViewEndToEnd, AnAdArrivingDuringAnIntermissionIsShownWhenItEnds) {
    auto banner = loadedBanner("banner-e2e-intermission");
    // A copy of the pointer, not a reference into the view. It keeps the first ad alive after it
    // is replaced, so the test can tell old from new and look at the old ad's view at the end.
    const auto first = banner->bannerView()->bannerAd();
    ASSERT_TRUE(first);
    GADPostNotification("com.zivire.mt.intermission.begin.will", first);
    // Checked without a wait: the view has to know of the intermission as soon as the post
    // returns, or the refresh started below could replace the ad while the intermission is on.
    ASSERT_TRUE(banner->bannerView()->intermissionInProgress());
    events_.clear();
    // An unload expires the refresh timer: a refresh load starts at once.
    GADPostNotification("com.zivire.ad.mraid.unload.did", first);
    ASSERT_TRUE(waitFor([&] { return banner->bannerView()->requestInProgress(); }, 10));
    // Two counts the first load as well. Waiting for the server to have the second request makes
    // sure that what is held back afterwards is an ad on its way and not a load that has yet to
    // start.
    ASSERT_TRUE(waitFor([&] { return requestsFor("banner-e2e-intermission") == 2; }));
    // The load waits for the intermission: the ad on screen stays, the delegate hears nothing.
    waitFor([] { return false; }, 2);
    // The request still counts as in progress although the server has been asked: the load is not
    // finished until its ad can be shown. This is also what makes the two seconds of quiet
    // meaningful.
    EXPECT_TRUE(banner->bannerView()->requestInProgress());
    EXPECT_EQ(banner->bannerView()->bannerAd(), first);
    EXPECT_TRUE(events_.empty());
    GADPostNotification("com.zivire.mt.intermission.end.did", first);
    // Three events: the dismissal that ends the intermission, then the held ad's delegate call and
    // its announcement. The order matters, as the app should hear that the screen is gone before
    // it hears of the new ad.
    ASSERT_TRUE(waitFor([&] { return events_.size() >= 3; }));
    const std::vector<std::string> expected = {"bannerViewDidDismissScreen:", "bannerViewDidReceiveAd:",
                                               "com.zivire.ad.attached-format.did"};
    EXPECT_EQ(events_, expected);
    ASSERT_TRUE(banner->bannerView()->bannerAd());
    EXPECT_NE(banner->bannerView()->bannerAd(), first);
    EXPECT_EQ(banner->bannerView()->bannerAd()->adView()->superview(), banner->bannerView());
    // The replaced ad is still alive through first, yet its view has to be out of the banner;
    // otherwise the old and new creatives would lie on top of each other.
    EXPECT_FALSE(first->adView()->superview());
}

TEST_F(BannerViewEndToEnd, AnInvalidSizeIsRefusedAndTheSameSizeDoesNotReload) {
    auto banner = loadedBanner("banner-e2e-size");
    events_.clear();
    // Created just before the call under test, so that the error line is among the entries it
    // returns.
    adstest::SDKConsole console;
    banner->setAdSize(GADAdSizeInvalid);
    const auto lines = console.entries();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const platform::LogEntry& entry) {
        return entry.level == platform::LogLevel::Error &&
               entry.message == "<Zivire> Unable to set adSize property. Invalid ad size.";
    }));
    // Sets the size the banner already has. No request may start, and the 320 x 50 checks below
    // also show that the refused size before it left the old one in place.
    banner->setAdSize(GADAdSizeBanner);
    EXPECT_FALSE(banner->bannerView()->requestInProgress());
    EXPECT_EQ(banner->adSize().size.width, 320);
    EXPECT_EQ(banner->adSize().size.height, 50);
    EXPECT_EQ(banner->frame().size.width, 320);
    // A new size reloads the last request with the banner's ad hidden meanwhile.
    banner->setAdSize(GADAdSizeMediumRectangle);
    // Hidden in the same call that changes the size, before any answer: the old 320 x 50 creative
    // would otherwise be seen inside a 300 x 250 frame.
    EXPECT_TRUE(banner->bannerView()->isHidden());
    EXPECT_EQ(banner->frame().size.width, 300);
    EXPECT_EQ(banner->frame().size.height, 250);
    ASSERT_TRUE(waitFor([&] { return !events_.empty(); }));
    EXPECT_EQ(events_[0], "bannerViewDidReceiveAd:");
    EXPECT_FALSE(banner->bannerView()->isHidden());
    const Value signals = sentSignals("banner-e2e-size");
    ASSERT_TRUE(signals.find("request_origin"));
    // The signals come from the last request, which is the reload. Its origin reads "resize",
    // whereas the refresh tests find "arr", so the server can tell the two apart.
    EXPECT_EQ(*signals.find("request_origin"), Value("resize"));
}

}  // namespace

namespace {

// "path?query" of every ping the devserver's sink recorded, in arrival order.
std::vector<std::string> sinkPings() {
    std::vector<std::string> lines;
    Value records = control("GET", "/sink/pings");
    for (const Value& record : records.isArray() ? *records.asArray() : Value::Array{}) {
        // Both keys are read without a check, so a record has to carry a path and a query, though
        // the query may be empty. Path "/sink/ping/one-px" with query "refresh=0" becomes
        // "/sink/ping/one-px?refresh=0"; with an empty query the question mark is left out too.
        const std::string query = record.find("query")->stringValue();
        lines.push_back(record.find("path")->stringValue() + (query.empty() ? "" : "?" + query));
    }
    return lines;
}

// Searching backwards from position 0 can match at the very start and nowhere else, so this is a
// starts-with test. A prefix that ends in an identifier also matches longer identifiers:
// "request_id=1" would count "request_id=12". Ending it with "&" rules that out.
size_t countStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

// The request identifier the ad server gave the ad unit's last request.
std::string lastRequestID(const std::string& adUnit) {
    // Overwritten on each match, so the last request's identifier is left. It stays empty if the
    // ad unit made no request, which callers assert against before building ping URLs from it.
    std::string id;
    auto requests = control("GET", "/adserver/control/requests");
    for (const auto& entry : requests.isArray() ? *requests.asArray() : Value::Array{}) {
        const auto* unit = entry.find("ad_unit");
        if (unit && *unit == Value(adUnit)) id = entry.find("request_id")->stringValue();
    }
    return id;
}

}  // namespace

TEST_F(BannerViewEndToEnd, TheVisibleBannerPingsLoadAndOneOnePixelImpressionAndEachClick) {
    control("POST", "/sink/pings/clear");
    // Atomic because the notification may be delivered on a thread other than the one that reads
    // the count. Ads of other formats are left out by the cast.
    std::atomic<int> onePixel = 0;
    observers_.addObserverForName("com.zivire.ad.one-pixel-impression.did", GADObserverCollection::allObjects(), nullptr,
                                  [&](const GADNotification& notification) {
                                      if (std::dynamic_pointer_cast<GADBannerAd>(notification.object)) ++onePixel;
                                  });
    auto banner = loadedBanner("banner-e2e-pings");
    const auto ad = banner->bannerView()->bannerAd();
    ASSERT_TRUE(ad);
    const std::string id = lastRequestID("banner-e2e-pings");
    ASSERT_FALSE(id.empty());
    // The identifier ties the ping to this ad, and refresh=0 to the banner's first load instead of
    // a later refresh.
    const std::string onePixelPing = "/sink/ping/one-px?request_id=" + id + "&refresh=0";
    ASSERT_TRUE(waitFor([&] {
        const auto lines = sinkPings();
        return countStartingWith(lines, onePixelPing) == 1 &&
               countStartingWith(lines, "/sink/ping/ad-load?request_id=" + id + "&") == 1;
    }));
    // The server's count and the SDK's own notification are checked apart: one ping and one notice
    // for the same impression.
    EXPECT_EQ(onePixel.load(), 1);
    const auto lines = sinkPings();
    const auto load = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& line) { return line.rfind("/sink/ping/ad-load?", 0) == 0; });
    ASSERT_NE(load, lines.end());
    // The pattern covers the whole line, so the parameters, their order and a session of exactly
    // 20 digits are all fixed. The identifier is put into the expression as it is, which works as
    // long as it has no characters with a special meaning there.
    EXPECT_TRUE(std::regex_match(*load, std::regex("/sink/ping/ad-load\\?request_id=" + id + "&session=\\d{20}&refresh=0")))
        << *load;
    EXPECT_EQ(countStartingWith(lines, "/sink/ping/ad-click"), 0u);

    // A tap on the banner lets the creative's open action through; each click pings.
    auto adView = webAdViewIn(ad->adView());
    ASSERT_TRUE(adView);
    // The middle of the 320 x 50 banner, which lies at the window's origin. Without the tap, the
    // openLanding call that follows would be a script opening a page with no user action behind
    // it.
    window_->tap(platform::CGPoint{160, 25});
    // Cleared after the tap and before the script, so the counts of one click and one presented
    // screen belong to openLanding.
    events_.clear();
    inCreative(adView, "openLanding()");
    const std::string clickPing = "/sink/ping/ad-click?request_id=" + id + "&refresh=0";
    ASSERT_TRUE(waitFor([&] { return countStartingWith(sinkPings(), clickPing) == 1; }));
    // The landing page opens in the in-app browser: the delegate hears of the click and the screen.
    ASSERT_TRUE(waitFor([&] {
        return std::count(events_.begin(), events_.end(), "bannerViewDidRecordClick:") == 1 &&
               std::count(events_.begin(), events_.end(), "bannerViewWillPresentScreen:") == 1;
    }));
    // Checked again after the click: covering the banner with the browser and recording a click
    // must not count as another impression.
    EXPECT_EQ(onePixel.load(), 1);
    // This ad's pings only: on a busy machine an earlier test's ad may still be sending its own.
    const auto after = sinkPings();
    EXPECT_EQ(countStartingWith(after, "/sink/ping/one-px?request_id=" + id + "&"), 1u)
        << ::testing::PrintToString(after);
}

TEST_F(BannerViewEndToEnd, AFlowControlReplyPostsThePaidEventOnceWithItsValue) {
    std::vector<Value> paid;
    auto banner = GADBannerView::make(GADAdSizeBanner);
    // The handler is set before the load starts, so a paid event that comes right after the ad is
    // shown cannot slip past it.
    banner->setPaidEventHandler([&](const Value& value) { paid.push_back(value); });
    control("POST", "/adserver/control/answer", R"({"ad_unit": "banner-e2e-flow", "answer": "banner_flow_control"})");
    banner->setAdUnitID("banner-e2e-flow");
    banner->setRootViewController(window_->rootViewController());
    banner->setDelegate(delegate_);
    window_->rootViewController()->view()->addSubview(banner);
    banner->loadRequest(nullptr);
    ASSERT_TRUE(waitFor([&] { return !paid.empty(); }));
    // The one-pixel ping was the endpoint's only hit: one reply, one paid event.
    auto hits = control("GET", "/flow-control/impressions");
    ASSERT_TRUE(hits.isArray());
    // Checked together with the paid count: two hits with one event would mean a dropped reply,
    // and one hit with two events a reply paid twice.
    EXPECT_EQ(hits.asArray()->size(), 1u);
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0], Value::dictionary({{"value", Value(int64_t{1250000})},
                                          {"currency", Value("EUR")},
                                          {"precision", Value("PRECISE")}}));
}

TEST_F(BannerViewEndToEnd, TheBannerRefreshesOnTheServersIntervalOnlyWhileItCanBeSeen) {
    // In place before the banner is made, so that the timers and visibility checks set up during
    // the load run on this clock and not on real time.
    platform::VirtualClock::Scope clock;
    // The refresh notices come from the monitors' queues and may still arrive after this body has
    // returned: the record is shared with the observers, not kept on this stack.
    struct Record {
        // Keeps the latest state and no history. A test step therefore waits for "paused" or
        // "resumed" as the current state, and an old notice of the other kind cannot satisfy it.
        std::mutex mutex;
        std::string last;
        void note(const char* state) {
            std::lock_guard lock(mutex);
            last = state;
        }
        bool is(const char* state) {
            std::lock_guard lock(mutex);
            return last == state;
        }
    };
    auto record = std::make_shared<Record>();
    observers_.addObserverForName(kGADRefreshPausedNotification, GADObserverCollection::allObjects(), nullptr,
                                  [record](const GADNotification& n) {
                                      if (std::dynamic_pointer_cast<GADBannerAd>(n.object)) record->note("paused");
                                  });
    observers_.addObserverForName(kGADRefreshResumedNotification, GADObserverCollection::allObjects(), nullptr,
                                  [record](const GADNotification& n) {
                                      if (std::dynamic_pointer_cast<GADBannerAd>(n.object)) record->note("resumed");
                                  });
    auto banner = loadedBanner("banner-e2e-refresh");
    ASSERT_TRUE(banner->bannerView()->bannerAd());
    // Visibility is sampled on the clock: a second lets the banner be seen.
    auto step = [&](double seconds) {
        // Moves the clock first, then runs the main loop five times, because a timer that fires
        // may queue work that in turn queues more; a single pass would leave the later links of
        // such a chain undone.
        clock->advance(seconds);
        for (int i = 0; i < 5; ++i) platform::RunLoop::main().pump();
    };
    auto stepUntil = [&](const char* state) {
        // At most 20 steps of 0.1, so up to 2 virtual seconds. The small steps keep the time used
        // up while waiting for a notice low, since it may count towards the interval that is
        // measured below.
        for (int i = 0; i < 20 && !record->is(state); ++i) step(0.1);
        return record->is(state);
    };
    ASSERT_TRUE(stepUntil("resumed"));
    step(30);
    banner->setHidden(true);
    ASSERT_TRUE(stepUntil("paused"));
    // Twice the 60-second interval: if the timer went on running while hidden, a request would
    // have started by now. The same span is used for the intermission and for the background.
    step(120);
    EXPECT_FALSE(banner->bannerView()->requestInProgress()) << "hidden, the interval does not run";
    banner->setHidden(false);
    ASSERT_TRUE(stepUntil("resumed"));
    // Posted for the application and not for the ad, so this checks that an intermission anywhere
    // in the app pauses the banner, even one its own ad did not start.
    GADPostNotification("com.zivire.mt.intermission.begin.will", GADApplication::sharedInstance());
    ASSERT_TRUE(stepUntil("paused"));
    step(120);
    EXPECT_FALSE(banner->bannerView()->requestInProgress()) << "during an intermission, the interval does not run";
    GADPostNotification("com.zivire.mt.intermission.end.did", GADApplication::sharedInstance());
    ASSERT_TRUE(stepUntil("resumed"));
    window_->windowScene()->setActivationState(platform::UISceneActivationState::Background);
    ASSERT_TRUE(stepUntil("paused"));
    step(120);
    EXPECT_FALSE(banner->bannerView()->requestInProgress()) << "in the background, the interval does not run";
    window_->windowScene()->setActivationState(platform::UISceneActivationState::ForegroundActive);
    ASSERT_TRUE(stepUntil("resumed"));
    // After three pauses of 120 seconds the server still has the first request and no other, which
    // covers any request that began and ended between the checks on requestInProgress.
    EXPECT_EQ(requestsFor("banner-e2e-refresh"), 1u);
    // 30 of the 60 seconds ran before the pauses; the rest runs now.
    step(29);
    // 30 and 29 make 59 of the 60 seconds. The second left over takes up the tenths that ran while
    // stepUntil waited for the pause and resume notices, so a restarted or shortened interval can
    // be told from a resumed one.
    EXPECT_FALSE(banner->bannerView()->requestInProgress());
    // Brings the total to at least 60.5, past the interval. Had any pause reset the timer, about
    // 30 more seconds would be needed and the wait for the second request would fail.
    step(1.5);
    EXPECT_TRUE(waitFor([&] { return requestsFor("banner-e2e-refresh") == 2; }));
    const Value signals = sentSignals("banner-e2e-refresh");
    ASSERT_TRUE(signals.find("request_origin"));
    EXPECT_EQ(*signals.find("request_origin"), Value("arr")) << "the banner's own refresh";
}

// The platform may end any page's process (one it found not answering), several at once: a
// banner whose creative and SDK Core pages both lose theirs still takes its next ad on its
// refresh, through new pages.
TEST_F(BannerViewEndToEnd, ABannerWhosePagesLoseTheirProcessesTakesTheNextAdOnItsRefresh) {
    platform::VirtualClock::Scope clock;
    auto banner = loadedBanner("banner-e2e-ended");
    ASSERT_TRUE(banner->bannerView()->bannerAd());
    auto adView = webAdViewIn(banner->bannerView()->bannerAd()->adView());
    ASSERT_TRUE(adView);
    // The old context is kept for comparison, so the wait below can tell a replacement from the
    // page whose process is about to end.
    auto core = GADJSContextController::sharedInstance()->SDKCoreContext();
    ASSERT_TRUE(core);
    // Both pages are ended before anything is waited for, so neither can recover with the help of
    // the other.
    adView->webViewController()->webView()->terminateWebContentProcess();
    core->jsContext()->webViewController()->webView()->terminateWebContentProcess();
    ASSERT_TRUE(waitFor([&] {
        auto now = GADJSContextController::sharedInstance()->SDKCoreContext();
        // The null check covers the time between the old context being dropped and the new one
        // being ready.
        return now && now != core;
    })) << "no new SDK Core page";

    auto step = [&](double seconds) {
        // Moves in half seconds and runs the main loop after each, so that work set off by one
        // timer is done before the next is due; one large jump would make them all due together.
        // The tiny margin keeps rounding from adding a round: step(0.5) runs once.
        for (double run = 0; run < seconds - 1e-9; run += 0.5) {
            clock->advance(0.5);
            for (int i = 0; i < 5; ++i) platform::RunLoop::main().pump();
        }
    };
    // The interval runs on the clock; the refresh's own work then runs on real time, with the
    // clock held, so that its time-outs do not pass while the new pages answer.
    for (int i = 0; i < 160 && !banner->bannerView()->requestInProgress(); ++i) step(0.5);
    // The loop above allows 160 half seconds, 80 in all, which leaves room beyond the 60-second
    // interval. It stops as soon as the refresh begins, so little clock time passes for the
    // request itself.
    ASSERT_TRUE(banner->bannerView()->requestInProgress()) << "no refresh";
    // Two events per ad, so four once the second is shown. A failure reported on the way would
    // also count, which is why the full list is compared afterwards.
    ASSERT_TRUE(waitFor([&] { return events_.size() >= 4; }))
        << "no ad after the refresh; requests: " << requestsFor("banner-e2e-ended") << ", events: "
        << ::testing::PrintToString(events_);
    EXPECT_EQ(requestsFor("banner-e2e-ended"), 2u);
    EXPECT_EQ(events_, (std::vector<std::string>{"bannerViewDidReceiveAd:", "com.zivire.ad.attached-format.did",
                                                 "bannerViewDidReceiveAd:", "com.zivire.ad.attached-format.did"}));
    auto nextView = webAdViewIn(banner->bannerView()->bannerAd()->adView());
    ASSERT_TRUE(nextView);
    EXPECT_EQ(inCreative(nextView, "document.getElementById('creative').textContent"), Value("Local banner"));
}

// With a load delay of 10 s and an interval of 30 s, the next ad is asked for 10 s after one is
// shown and kept quietly until the banner has been seen for the interval; it then takes the
// ad's place without a new request, and the next one is asked for 10 s later.
TEST_F(BannerViewEndToEnd, TheNextAdIsLoadedAfterTheDelayAndShownWhenTheIntervalEnds) {
    platform::VirtualClock::Scope clock;
    auto banner = loadedBanner("banner-e2e-preload", "banner_preload");
    const auto first = banner->bannerView()->bannerAd();
    ASSERT_TRUE(first);
    ASSERT_EQ(events_, (std::vector<std::string>{"bannerViewDidReceiveAd:", "com.zivire.ad.attached-format.did"}));
    auto step = [&](double seconds) {
        for (double run = 0; run < seconds - 1e-9; run += 0.5) {
            clock->advance(0.5);
            for (int i = 0; i < 5; ++i) platform::RunLoop::main().pump();
        }
    };
    // The first ad has just been shown, so this stops half a second short of the 10-second delay;
    // the next second carries it to 10.5.
    step(9.5);
    EXPECT_EQ(requestsFor("banner-e2e-preload"), 1u) << "not before the delay";
    step(1);
    ASSERT_TRUE(waitFor([&] { return requestsFor("banner-e2e-preload") == 2; }));
    EXPECT_EQ(*sentSignals("banner-e2e-preload").find("request_origin"), Value("arr"));
    // The preload has to be finished before the clock moves on. Otherwise the check that the first
    // ad stays could pass merely because the new one had not arrived.
    ASSERT_TRUE(waitFor([&] { return !banner->bannerView()->requestInProgress(); }));
    // 10.5 and 14 make 24.5 seconds, still short of the 30-second interval, so the second ad is
    // ready but not yet due.
    step(14);
    EXPECT_EQ(banner->bannerView()->bannerAd(), first) << "the loaded ad waits for the interval";
    EXPECT_EQ(events_.size(), 2u) << "and nothing is told of it yet";

    // The interval began when the banner was first seen, a visibility sample after it was shown.
    for (int i = 0; i < 16 && banner->bannerView()->bannerAd() == first; ++i) step(0.5);
    // The loop above adds up to 8 seconds to the 24.5, so the change has to come by 32.5. It
    // leaves within half a second of the change, which gives the delay measured next a close
    // starting point.
    ASSERT_NE(banner->bannerView()->bannerAd(), first);
    EXPECT_EQ(events_, (std::vector<std::string>{"bannerViewDidReceiveAd:", "com.zivire.ad.attached-format.did",
                                                 "bannerViewDidReceiveAd:", "com.zivire.ad.attached-format.did"}));
    EXPECT_EQ(requestsFor("banner-e2e-preload"), 2u) << "the kept ad is shown, not asked for again";
    // 9 seconds after the change stays under the new 10-second delay, even with the half second
    // the loop may have overrun. The 1.5 that follow take it past 10.
    step(9);
    EXPECT_EQ(requestsFor("banner-e2e-preload"), 2u);
    step(1.5);
    EXPECT_TRUE(waitFor([&] { return requestsFor("banner-e2e-preload") == 3; })) << "10 s after the new ad is shown";
}

// The creative's unload expires the timer at once: in the background that expiry asks for no
// ad, in the foreground it does.
TEST_F(BannerViewEndToEnd, AnExpiryInTheBackgroundStartsNoRequest) {
    platform::VirtualClock::Scope clock;
    auto banner = loadedBanner("banner-e2e-background-expiry");
    const auto ad = banner->bannerView()->bannerAd();
    ASSERT_TRUE(ad);
    auto step = [&](double seconds) {
        clock->advance(seconds);
        for (int i = 0; i < 5; ++i) platform::RunLoop::main().pump();
    };
    window_->windowScene()->setActivationState(platform::UISceneActivationState::Background);
    // Gives the move to the background a second to take effect before the unload is posted, so the
    // expiry is judged in the new state.
    step(1);
    GADPostNotification("com.zivire.ad.mraid.unload.did", ad);
    step(1);
    EXPECT_FALSE(banner->bannerView()->requestInProgress());
    // This wait is meant to run out: two more seconds in which a late request would still show up
    // at the server, beyond the immediate look at requestInProgress.
    EXPECT_FALSE(waitFor([&] { return requestsFor("banner-e2e-background-expiry") > 1; }, 2));

    window_->windowScene()->setActivationState(platform::UISceneActivationState::ForegroundActive);
    step(1);
    // Posted a second time because the expiry in the background was used up without a request.
    // This one has to lead to the second request by itself.
    GADPostNotification("com.zivire.ad.mraid.unload.did", ad);
    step(1);
    EXPECT_TRUE(waitFor([&] { return requestsFor("banner-e2e-background-expiry") == 2; })) << "in the foreground";
}

// A preload that fails is kept quiet until the interval ends: then the failure is told, and the
// next ad is asked for and shown at once.
TEST_F(BannerViewEndToEnd, AFailedPreloadIsHeldAndReportedAtTheNextFire) {
    platform::VirtualClock::Scope clock;
    const std::string unit = "banner-e2e-failed-preload";
    auto banner = loadedBanner(unit, "banner_preload");
    const auto first = banner->bannerView()->bannerAd();
    ASSERT_TRUE(first);
    auto step = [&](double seconds) {
        for (double run = 0; run < seconds - 1e-9; run += 0.5) {
            clock->advance(0.5);
            for (int i = 0; i < 5; ++i) platform::RunLoop::main().pump();
        }
    };
    auto answer = [&](const std::string& name) {
        // Changes the answer for this ad unit in the middle of the test. It affects requests made
        // after it, so it has to be called before the clock reaches the point where the next one
        // is due.
        control("POST", "/adserver/control/answer", R"({"ad_unit": ")" + unit + R"(", "answer": ")" + name + R"("})");
    };
    // Set once the first ad is on screen and before the 10-second delay ends, so the preload is
    // the request that gets no ad.
    answer("nofill");
    step(10.5);
    ASSERT_TRUE(waitFor([&] { return requestsFor(unit) == 2; }));
    ASSERT_TRUE(waitFor([&] { return !banner->bannerView()->requestInProgress(); }));
    // 10.5 and 5 make 15.5 seconds, about half of the 30-second interval: long enough for a
    // failure reported too early to appear in the list.
    step(5);
    const std::vector<std::string> loaded{"bannerViewDidReceiveAd:", "com.zivire.ad.attached-format.did"};
    EXPECT_EQ(events_, loaded) << "the failed preload is not told yet";
    EXPECT_EQ(banner->bannerView()->bannerAd(), first);

    // Restored before the interval ends, because the failure report is followed at once by a new
    // request, which has to find an ad.
    answer("banner_preload");
    for (int i = 0; i < 40 && events_.size() < 3; ++i) step(0.5);
    // The loop above stops at the third event, the failure. The remaining two belong to a real
    // load, which is waited for with the clock held still.
    ASSERT_TRUE(waitFor([&] { return events_.size() >= 5; }));
    EXPECT_EQ(events_, (std::vector<std::string>{"bannerViewDidReceiveAd:", "com.zivire.ad.attached-format.did",
                                                 "bannerView:didFailToReceiveAdWithError: 1", "bannerViewDidReceiveAd:",
                                                 "com.zivire.ad.attached-format.did"}));
    // The first load, the failed preload and the one made when the interval ended. The failed
    // preload is not tried again in between.
    EXPECT_EQ(requestsFor(unit), 3u);
    EXPECT_NE(banner->bannerView()->bannerAd(), first);
}

namespace {

// The text a network-log record carries in base64.
std::string decoded(const Value* base64) {
    // A missing field and text that cannot be decoded both end as "<no base64>", so a comparison
    // fails with a readable value instead of following a null pointer.
    std::optional<std::vector<uint8_t>> bytes = base64 ? platform::base64Decode(base64->stringValue()) : std::nullopt;
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<no base64>";
}

// The safe-browsing reports the devserver received, by click string.
std::map<std::string, Value> safeBrowsingReports() {
    std::map<std::string, Value> reports;
    for (const devserver::LoggedRequest& request : server().requests("/sb/report")) {
        auto report = Value::fromJSON(request.body);
        // Bodies that are not a JSON dictionary are passed over, as are reports without a click
        // string further down. A test that waits for its own report then simply goes on waiting.
        if (!report || !report->isDictionary()) continue;
        const Value* properties = report->find("creative_properties");
        const Value* clickString = properties ? properties->find("click_string") : nullptr;
        // Copied into the map, as the parsed report ends with this round of the loop. Should two
        // reports share a click string, the later one is kept.
        if (clickString) reports[clickString->stringValue()] = *report;
    }
    return reports;
}

// The resource of the report whose URL starts with the prefix.
const Value* resourceStartingWith(const Value& report, const std::string& prefix) {
    const Value* resources = report.find("resources");
    if (!resources || !resources->isArray()) return nullptr;
    // Returns the first match as a pointer into the caller's report, so the report has to stay
    // alive and unchanged while the result is used. Null means that nothing matched or that there
    // is no resource list.
    for (const Value& resource : *resources->asArray()) {
        const Value* url = resource.find("url");
        if (url && url->stringValue().rfind(prefix, 0) == 0) return &resource;
    }
    return nullptr;
}

}  // namespace

// A banner with safe browsing on is released after a click: its report lists the ad request,
// the ad's own exchanges (its load ping, its one-pixel ping and the redirect before it), the
// click-through (a call) and the click ping after it, each with its network-log records.
TEST_F(BannerViewEndToEnd, AReleasedBannerReportsTheAdsOwnExchangesForSafeBrowsing) {
    // The pings the SDK has seen answered: the report is made of what the SDK saw, not the sink.
    auto answered = std::make_shared<std::atomic<int>>(0);
    observers_.addObserverForName("com.zivire.url-transaction.request.did", GADObserverCollection::allObjects(), nullptr,
                                  [answered](const GADNotification& notification) {
                                      auto transaction = std::dynamic_pointer_cast<GADURLSessionTransaction>(notification.object);
                                      const auto url = transaction ? transaction->request().url() : std::nullopt;
                                      // The prefix covers this creative's load, one-pixel and
                                      // click pings, which makes the three waited for below. The
                                      // redirect lives under another path and is not meant to be
                                      // counted.
                                      if (url && url->path().rfind("/sink/ping/sb-", 0) == 0) ++*answered;
                                  });
    auto banner = loadedBanner("banner-e2e-safe-browsing", "banner_safe_browsing");
    auto ad = banner->bannerView()->bannerAd();
    ASSERT_TRUE(ad);
    const std::string id = lastRequestID("banner-e2e-safe-browsing");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(waitFor([&] {
        const auto lines = sinkPings();
        return countStartingWith(lines, "/sink/ping/sb-ad-load?request_id=" + id) == 1 &&
               countStartingWith(lines, "/sink/ping/sb-one-px?request_id=" + id) == 1;
    }));
    auto adView = webAdViewIn(ad->adView());
    ASSERT_TRUE(adView);
    // A tap, and the creative calls: the call leaves through the application.
    std::vector<std::string> opened;
    // Returning true tells the application that the URL was dealt with, so no real call is
    // attempted. The handler writes to a local list and is therefore taken out again once the
    // click ping has arrived.
    platform::UIApplication::sharedApplication()->setURLHandler([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    window_->tap(platform::CGPoint{160, 25});
    inCreative(adView, "callUs()");
    ASSERT_TRUE(waitFor([&] { return countStartingWith(sinkPings(), "/sink/ping/sb-click?request_id=" + id) == 1; }));
    platform::UIApplication::sharedApplication()->setURLHandler(nullptr);

    // Watches the ad without keeping it alive, which is how the test learns that the last strong
    // reference is gone.
    std::weak_ptr<GADBannerAd> weakAd = ad;
    // All three pings have to be answered before the banner is let go, because the report is sent
    // on release; let go earlier, it could lack the response to the click ping.
    ASSERT_TRUE(waitFor([&] { return answered->load() == 3; }));
    // The test's own references go first, then the window's through removeFromSuperview, then the
    // banner itself. Any one of them left in place would keep the ad alive, and the report would
    // not be sent.
    adView.reset();
    ad.reset();
    banner->removeFromSuperview();
    banner.reset();
    ASSERT_TRUE(waitFor([&] { return weakAd.expired(); }));
    const std::string clickString = "sb-" + id;
    ASSERT_TRUE(waitFor([&] { return safeBrowsingReports().count(clickString) == 1; }));
    // The helper builds a new map on each call, so the report is copied out. Everything looked up
    // below points into this copy.
    const Value report = safeBrowsingReports()[clickString];
    const std::string base = server().baseURL();
    const std::string landing = "tel:+15550100";
    EXPECT_EQ(Value(11), *report.find("type"));
    EXPECT_EQ(Value(base + "/mads/creatives/"), *report.find("url"));
    EXPECT_EQ(Value(landing), *report.find("click_url"));

    // The ad request comes first, with the ad server's answer copied whole.
    const Value::Array& resources = *report.find("resources")->asArray();
    ASSERT_FALSE(resources.empty());
    const Value& root = resources[0];
    EXPECT_EQ(Value(0), *root.find("id"));
    EXPECT_EQ(Value(1), *root.find("ad_resource_type"));
    EXPECT_EQ(Value(200), *root.find("response")->find("firstline")->find("code"));
    // Looks for a piece of the answer inside the decoded body, which shows that the response text
    // itself was recorded and not just its status.
    EXPECT_NE(decoded(root.find("response")->find("body")).find("banner-sb-alloc-1"), std::string::npos);

    struct Expected {
        std::string urlPrefix;
        std::optional<int64_t> code;  // none: never sent, a click-through
        int64_t type;
        bool redirected = false;  // a link of the redirect chain below
    };
    // One row for each exchange after the ad request; the five rows and the ad request make the
    // six resources counted at the end. Rows of type 1 have to stand before those of type 2,
    // because the order check in the loop relies on it.
    const Expected expected[] = {
        {base + "/sink/ping/sb-ad-load?request_id=" + id, 200, 1},
        {base + "/landing/redirect/0?to=", 302, 1, true},
        {base + "/sink/ping/sb-one-px?request_id=" + id, 200, 1, true},
        {landing, std::nullopt, 2},
        {base + "/sink/ping/sb-click?request_id=" + id, 200, 2},
    };
    std::optional<int64_t> lastBeforeClick;
    for (const Expected& want : expected) {
        SCOPED_TRACE(want.urlPrefix);
        const Value* resource = resourceStartingWith(report, want.urlPrefix);
        ASSERT_TRUE(resource);
        const int64_t index = resource->find("id")->integerValue();
        EXPECT_EQ(Value(want.type), *resource->find("ad_resource_type"));
        // Keeps the highest index among the resources from before the click. Each type 2 row is
        // then required to lie above it, so the call and the click ping must come later in the
        // report than the ad's own pings.
        if (want.type == 1) lastBeforeClick = std::max(lastBeforeClick.value_or(0), index);
        if (want.type == 2) EXPECT_GT(index, lastBeforeClick.value_or(0));
        // Resources outside the redirect chain stand alone: no parent, and a list of children that
        // is present but empty. The two linked rows are checked after the loop.
        if (!want.redirected) {
            EXPECT_FALSE(resource->find("parent_id"));
            EXPECT_EQ(Value(Value::Array{}), *resource->find("child_ids"));
        }
        const Value* request = resource->find("request");
        ASSERT_TRUE(request);
        // The network-log record and the resource entry each hold the URL, one in base64 and one
        // plain. Comparing them shows that the record was attached to the right resource.
        EXPECT_EQ(decoded(request->find("firstline")->find("uri")), resource->find("url")->stringValue());
        EXPECT_EQ(decoded(request->find("firstline")->find("verb")), "GET");
        // "header_to_scrub" names the user agent, which every ping carries.
        for (const Value& header : *request->find("headers")->asArray()) {
            EXPECT_NE(decoded(header.find("name")), "User-Agent");
        }
        if (want.code) {
            ASSERT_TRUE(resource->find("response"));
            EXPECT_EQ(Value(*want.code), *resource->find("response")->find("firstline")->find("code"));
        } else {
            // The call has no network exchange behind it, so the response has to be missing
            // altogether, not present with an empty code.
            EXPECT_FALSE(resource->find("response"));
        }
    }
    // The one-pixel ping was redirected: the request that followed is the redirect's child.
    const Value* redirect = resourceStartingWith(report, base + "/landing/redirect/0?to=");
    const Value* onePixel = resourceStartingWith(report, base + "/sink/ping/sb-one-px?request_id=" + id);
    ASSERT_TRUE(redirect && onePixel);
    EXPECT_FALSE(redirect->find("parent_id"));
    // The link is checked from both ends: the redirect lists the one-pixel ping as its single
    // child, and the ping names the redirect as its parent. Neither end has a further link, so the
    // chain is exactly two long.
    EXPECT_EQ(Value(Value::Array{*onePixel->find("id")}), *redirect->find("child_ids"));
    ASSERT_TRUE(onePixel->find("parent_id"));
    EXPECT_EQ(*redirect->find("id"), *onePixel->find("parent_id"));
    EXPECT_EQ(Value(Value::Array{}), *onePixel->find("child_ids"));
    // Nothing else was made for this ad: the report's own post is not in it.
    EXPECT_EQ(resources.size(), 1u + std::size(expected));
}
