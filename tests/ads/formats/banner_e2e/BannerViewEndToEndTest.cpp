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

}  // namespace
