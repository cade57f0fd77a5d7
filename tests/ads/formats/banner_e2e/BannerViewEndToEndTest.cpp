// A banner view end to end: a 320 x 50 banner in a window loads through the SDK Core page and
// the ad server, swaps the creative in and tells its delegate before announcing the ad; the
// creative's refresh actions reach the refresh monitor.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "AdsUITest.h"
#include "PageRoadSupport.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/formats/banner/GADBannerView.h"
#include "ads/formats/banner/GADInternalBannerView.h"
#include "ads/formats/banner/GADRefreshMonitor.h"
#include "ads/formats/banner/GADRefreshTimer.h"
#include "ads/formats/banner/VUZBannerView.h"
#include "ads/request/loader/GADAdLoader.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewController.h"
#include "ads/request/render/GADAdRendering.h"
#include "ads/request/render/GADResponseInfo.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"

using platform::Value;
using namespace pageroad;

namespace {

const Value* adEntry(const Value::Dictionary& configuration, const char* key) {
    auto found = configuration.find(key);
    if (found != configuration.end()) return &found->second;
    auto ad = configuration.find("ad");
    return ad == configuration.end() ? nullptr : ad->second.find(key);
}

// Shows the configuration's "ad_html" in a web ad view and fills with a banner ad once loaded.
class TestBannerRenderer : public GADAdRendering {
public:
    void renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>&,
                                     const Value::Dictionary& configuration,
                                     GADRenderCompletion completionHandler) override {
        const Value* html = adEntry(configuration, "ad_html");
        const Value* base = adEntry(configuration, "ad_base_url");
        const std::string htmlText = html ? html->stringValue() : std::string();
        const std::string baseText = base ? base->stringValue() : std::string();
        platform::DispatchQueue::main()->async([htmlText, baseText, completionHandler] {
            auto context = GADEventContext::make();
            auto adView = GADWebAdView::make(platform::CGRectMake(0, 0, 320, 50), context);
            auto ad = std::make_shared<GADBannerAd>(context, adView, GADRootViewControllerProvider::make());
            adView->loadHTMLString(htmlText, platform::URL::fromString(baseText),
                                   [ad, completionHandler](std::optional<platform::Error> error) {
                                       if (error) {
                                           completionHandler(std::nullopt, GADErrors{*error}, GADAdRenderingMetadata{});
                                           return;
                                       }
                                       completionHandler(GADAds{ad}, GADErrors{}, GADAdRenderingMetadata{});
                                   });
        });
    }
};

void registerRenderer() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::ClassRegistry::shared().registerClass<TestBannerRenderer>("GADInlineBannerAdRenderer");
    });
}

class RecordingDelegate : public GADBannerViewDelegate {
public:
    explicit RecordingDelegate(std::vector<std::string>& events) : events_(events) {}
    void bannerViewDidReceiveAd(GADBannerView&) override { events_.push_back("bannerViewDidReceiveAd:"); }
    void bannerViewDidFailToReceiveAdWithError(GADBannerView&, const platform::Error& error) override {
        events_.push_back("bannerView:didFailToReceiveAdWithError: " + std::to_string(error.code()));
    }
    void bannerViewDidRecordImpression(GADBannerView&) override { events_.push_back("bannerViewDidRecordImpression:"); }
    void bannerViewDidRecordClick(GADBannerView&) override { events_.push_back("bannerViewDidRecordClick:"); }
    void bannerViewWillPresentScreen(GADBannerView&) override { events_.push_back("bannerViewWillPresentScreen:"); }
    void bannerViewWillDismissScreen(GADBannerView&) override { events_.push_back("bannerViewWillDismissScreen:"); }
    void bannerViewDidDismissScreen(GADBannerView&) override { events_.push_back("bannerViewDidDismissScreen:"); }

private:
    std::vector<std::string>& events_;
};

class BannerViewEndToEnd : public adstest::AdsUITest {
protected:
    void SetUp() override {
        AdsUITest::SetUp();
        pointAtDevserver();
        registerRenderer();
        window_ = makeWindow(makeScene());
        observers_.addObserverForName("com.zivire.ad.attached-format.did", GADObserverCollection::allObjects(), nullptr,
                                      [this](const GADNotification& notification) {
                                          if (std::dynamic_pointer_cast<GADBannerAd>(notification.object)) {
                                              events_.push_back("com.zivire.ad.attached-format.did");
                                          }
                                      });
    }
    void TearDown() override {
        GADSetErrorEventObserverForTesting(nullptr);
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }

    // A loaded 320 x 50 banner in the window's root view.
    std::shared_ptr<GADBannerView> loadedBanner(const std::string& adUnit) {
        control("POST", "/adserver/control/answer", R"({"ad_unit": ")" + adUnit + R"(", "answer": "banner"})");
        auto banner = GADBannerView::make(GADAdSizeBanner);
        banner->setAdUnitID(adUnit);
        banner->setRootViewController(window_->rootViewController());
        banner->setDelegate(delegate_);
        window_->rootViewController()->view()->addSubview(banner);
        banner->loadRequest(nullptr);
        EXPECT_TRUE(waitFor([&] { return events_.size() >= 2; }));
        return banner;
    }

    static size_t requestsFor(const std::string& adUnit) {
        size_t count = 0;
        auto requests = control("GET", "/adserver/control/requests");
        for (const auto& entry : requests.isArray() ? *requests.asArray() : Value::Array{}) {
            const auto* unit = entry.find("ad_unit");
            if (unit && *unit == Value(adUnit)) ++count;
        }
        return count;
    }

    // Runs a script in the creative and lets what it starts reach the SDK.
    static Value inCreative(const std::shared_ptr<GADWebAdView>& view, const std::string& script) {
        bool done = false;
        Value answer;
        view->webViewController()->webView()->evaluateJavaScript(script, [&](platform::Result<Value> result) {
            if (result.ok()) answer = *result;
            done = true;
        });
        adstest::waitUntil([&] { return done; }, 30);
        return answer;
    }

    std::shared_ptr<platform::UIWindow> window_;
    std::vector<std::string> events_;
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>(events_);
    GADObserverCollection observers_;
};

TEST_F(BannerViewEndToEnd, ShowsTheCreativeInTheWindowAndTellsTheDelegateBeforeAnnouncingTheAd) {
    auto banner = loadedBanner("banner-e2e");
    const std::vector<std::string> expected = {"bannerViewDidReceiveAd:", "com.zivire.ad.attached-format.did"};
    EXPECT_EQ(events_, expected);
    const auto& ad = banner->bannerView()->bannerAd();
    ASSERT_TRUE(ad);
    auto adView = std::dynamic_pointer_cast<GADWebAdView>(ad->adView());
    ASSERT_TRUE(adView);
    EXPECT_EQ(adView->superview(), banner->bannerView());
    EXPECT_EQ(adView->window(), window_);
    EXPECT_FALSE(banner->bannerView()->isHidden());
    EXPECT_EQ(banner->frame().size.width, 320);
    EXPECT_EQ(banner->frame().size.height, 50);
    EXPECT_EQ(inCreative(adView, "document.getElementById('creative').textContent"), Value("Local banner"));
    EXPECT_EQ(inCreative(adView, "window.innerWidth").doubleValue(), 320);
    // The banner fixture's interval; the timer waits for the ad's first resume notice.
    ASSERT_TRUE(banner->bannerView()->refreshTimer());
    EXPECT_EQ(banner->bannerView()->refreshTimer()->refreshInterval(), 60);
    EXPECT_EQ(banner->bannerView()->refreshLoadDelayInterval(), -1);
}

TEST_F(BannerViewEndToEnd, ACreativeStopRefreshActionIsLoggedAsInvalid) {
    std::vector<std::string> errorEvents;
    std::mutex lock;
    GADSetErrorEventObserverForTesting([&](const std::string& message) {
        std::lock_guard<std::mutex> guard(lock);
        errorEvents.push_back(message);
    });
    auto banner = loadedBanner("banner-e2e-stop");
    const auto& ad = banner->bannerView()->bannerAd();
    ASSERT_TRUE(ad);
    auto adView = std::dynamic_pointer_cast<GADWebAdView>(ad->adView());
    ASSERT_TRUE(adView);
    auto monitor = GADRefreshMonitor::make(ad, adView);
    inCreative(adView, "window.webkit.messageHandlers.gadRARUHandler.postMessage('raru://sdk/refresh?action=stop')");
    auto logged = [&] {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& message : errorEvents) {
            if (message == "Invalid refresh action. stop") return true;
        }
        return false;
    };
    EXPECT_TRUE(waitFor(logged));
}

class BannerLoaderDelegate : public VUZBannerAdLoaderDelegate {
public:
    std::optional<Value::Array> validBannerSizesForAdLoader(GADAdLoader&) override {
        return Value::Array{GADAdSizeToNSValue(GADAdSizeBanner)};
    }
    void adLoaderDidReceiveVUZBannerView(GADAdLoader&, std::shared_ptr<VUZBannerView> bannerView) override {
        banners.push_back(bannerView);
    }
    void adLoaderDidFailToReceiveAdWithError(GADAdLoader&, const platform::Error& error) override {
        errors.push_back(error);
    }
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
    ASSERT_TRUE(waitFor([&] { return delegate->finishes == 1; }));
    EXPECT_TRUE(delegate->errors.empty());
    ASSERT_EQ(delegate->banners.size(), 1u);
    const auto& banner = delegate->banners[0];
    EXPECT_EQ(banner->adSize().size.width, 320);
    EXPECT_EQ(banner->adSize().size.height, 50);
    EXPECT_EQ(banner->adSize().flags, 0u);
    ASSERT_TRUE(banner->bannerView()->bannerAd());
    EXPECT_EQ(banner->bannerView()->bannerAd()->adView()->superview(), banner->bannerView());
    EXPECT_EQ(banner->validAdSizes(), Value::Array{GADAdSizeToNSValue(GADAdSizeBanner)});
    // The ad was announced once, by the loader; the wrapped view tells no delegate.
    const std::vector<std::string> expected = {"com.zivire.ad.attached-format.did"};
    EXPECT_EQ(events_, expected);
}

TEST_F(BannerViewEndToEnd, AFrameOf320By50IsTheStandardBannerSize) {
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
    banner->loadRequest(nullptr);
    banner->loadRequest(nullptr);
    ASSERT_TRUE(waitFor([&] { return events_.size() >= 2; }));
    // Nothing more arrives once the main loop has run what the first load left.
    waitFor([] { return false; }, 1);
    const std::vector<std::string> expected = {"bannerViewDidReceiveAd:", "com.zivire.ad.attached-format.did"};
    EXPECT_EQ(events_, expected);
    Value sent;
    auto requests = control("GET", "/adserver/control/requests");
    for (const auto& entry : requests.isArray() ? *requests.asArray() : Value::Array{}) {
        const auto* unit = entry.find("ad_unit");
        if (unit && *unit == Value("banner-e2e-twice")) {
            if (const auto* signals = entry.find("signals")) sent = *signals;
        }
    }
    ASSERT_TRUE(sent.isDictionary());
    const Value* adTypes = sent.find("ad_types");
    ASSERT_TRUE(adTypes);
    EXPECT_EQ(*adTypes, *Value::fromJSON(R"(["banner"])"));
}

TEST_F(BannerViewEndToEnd, TheAdsNotificationsReachTheDelegate) {
    auto banner = loadedBanner("banner-e2e-relay");
    std::vector<Value> paid;
    banner->setPaidEventHandler([&](const Value& value) { paid.push_back(value); });
    std::vector<std::string> errorEvents;
    GADSetErrorEventObserverForTesting([&](const std::string& message) { errorEvents.push_back(message); });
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
    for (const Post& post : posts) GADPostNotification(post.name, ad, post.userInfo);
    waitFor([&] { return paid.size() == 1 && events_.size() >= 6; }, 10);
    const std::vector<std::string> expected = {"bannerViewDidRecordImpression:", "bannerViewDidRecordClick:",
                                               "bannerViewDidRecordClick:",      "bannerViewWillPresentScreen:",
                                               "bannerViewWillDismissScreen:",   "bannerViewDidDismissScreen:"};
    EXPECT_EQ(events_, expected);
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0], Value(Value::Dictionary{{"value", Value(0.25)}}));
    ASSERT_FALSE(errorEvents.empty());
    EXPECT_EQ(errorEvents[0].rfind("Estimated revenue events must have an estimated value.\nEvent: ", 0), 0u)
        << errorEvents[0];
}

TEST_F(BannerViewEndToEnd, AnAdArrivingDuringAnIntermissionIsShownWhenItEnds) {
    auto banner = loadedBanner("banner-e2e-intermission");
    const auto first = banner->bannerView()->bannerAd();
    ASSERT_TRUE(first);
    GADPostNotification("com.zivire.mt.intermission.begin.will", first);
    ASSERT_TRUE(banner->bannerView()->intermissionInProgress());
    events_.clear();
    // An unload expires the refresh timer: a refresh load starts at once.
    GADPostNotification("com.zivire.ad.mraid.unload.did", first);
    ASSERT_TRUE(waitFor([&] { return banner->bannerView()->requestInProgress(); }, 10));
    ASSERT_TRUE(waitFor([&] { return requestsFor("banner-e2e-intermission") == 2; }));
    // The load waits for the intermission: the ad on screen stays, the delegate hears nothing.
    waitFor([] { return false; }, 2);
    EXPECT_TRUE(banner->bannerView()->requestInProgress());
    EXPECT_EQ(banner->bannerView()->bannerAd(), first);
    EXPECT_TRUE(events_.empty());
    GADPostNotification("com.zivire.mt.intermission.end.did", first);
    ASSERT_TRUE(waitFor([&] { return events_.size() >= 3; }));
    const std::vector<std::string> expected = {"bannerViewDidDismissScreen:", "bannerViewDidReceiveAd:",
                                               "com.zivire.ad.attached-format.did"};
    EXPECT_EQ(events_, expected);
    ASSERT_TRUE(banner->bannerView()->bannerAd());
    EXPECT_NE(banner->bannerView()->bannerAd(), first);
    EXPECT_EQ(banner->bannerView()->bannerAd()->adView()->superview(), banner->bannerView());
    EXPECT_FALSE(first->adView()->superview());
}

TEST_F(BannerViewEndToEnd, AnInvalidSizeIsRefusedAndTheSameSizeDoesNotReload) {
    auto banner = loadedBanner("banner-e2e-size");
    events_.clear();
    banner->setAdSize(GADAdSizeInvalid);
    banner->setAdSize(GADAdSizeBanner);
    EXPECT_FALSE(banner->bannerView()->requestInProgress());
    EXPECT_EQ(banner->adSize().size.width, 320);
    EXPECT_EQ(banner->adSize().size.height, 50);
    EXPECT_EQ(banner->frame().size.width, 320);
    // A new size reloads the last request with the banner's ad hidden meanwhile.
    banner->setAdSize(GADAdSizeMediumRectangle);
    EXPECT_TRUE(banner->bannerView()->isHidden());
    EXPECT_EQ(banner->frame().size.width, 300);
    EXPECT_EQ(banner->frame().size.height, 250);
    ASSERT_TRUE(waitFor([&] { return !events_.empty(); }));
    EXPECT_EQ(events_[0], "bannerViewDidReceiveAd:");
    EXPECT_FALSE(banner->bannerView()->isHidden());
}

}  // namespace
