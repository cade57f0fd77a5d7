// MRAID banners end to end: a banner view in a window loads the devserver's MRAID creatives
// through the SDK Core page and the ad server; the creatives run on the devserver's MRAID script
// and record every MRAID event they see (window.mraidLog), which the tests read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "BannerLoadDelegate.h"
#include "MRAIDWindowTest.h"
#include "PersonsClick.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/formats/banner/GADBannerView.h"
#include "ads/formats/banner/GADInternalBannerView.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/mraid/GADExpandActionMonitor.h"
#include "ads/render/mraid/GADExpandActionMonitorConfiguration.h"
#include "ads/render/mraid/GADMRAIDActionMonitor.h"
#include "ads/render/views/GADSwappableView.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewController.h"
#include "ads/request/render/GADAdRendering.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/web/WKWebView.h"

using platform::Value;
using namespace pageroad;

namespace {

using mraide2e::BannerLoadDelegate;
using mraide2e::webAdViewIn;

class MRAIDEndToEnd : public mraide2e::MRAIDWindowTest {
protected:
    void SetUp() override {
        MRAIDWindowTest::SetUp();
        setSettings({{"mraid_expanded_path",
                      Value(server().baseURL() +
                            "/mads/static/mad/sdk/native/production/mraid/v3/mraid_app_expanded_banner.js")}});
    }
    void TearDown() override {
        if (desktop_) desktop_->stop();
        desktop_.reset();
        MRAIDWindowTest::TearDown();
    }

    // A loaded banner of the ad server's MRAID answer, at (35, 60) in the root view; placed in the
    // window before loading unless asked otherwise.
    std::shared_ptr<GADBannerView> loadBanner(const std::string& answer, bool inWindow = true) {
        adUnit_ = "mraid-e2e-" + answer;
        control("POST", "/adserver/control/answer", R"({"ad_unit": ")" + adUnit_ + R"(", "answer": ")" + answer + R"("})");
        auto banner = GADBannerView::make(GADAdSizeBanner);
        banner->setAdUnitID(adUnit_);
        banner->setRootViewController(window_->rootViewController());
        banner->setDelegate(delegate_);
        banner->setFrame({{35, 60}, {320, 50}});
        if (inWindow) window_->rootViewController()->view()->addSubview(banner);
        banner->loadRequest(nullptr);
        EXPECT_TRUE(waitFor([&] { return delegate_->received + delegate_->failed > 0; }));
        EXPECT_EQ(delegate_->received, 1);
        return banner;
    }
    // The creative of a loaded banner of `answer` in the window, once it is ready; `at` becomes
    // the index after its ready lines in its log.
    std::shared_ptr<GADWebAdView> readyCreative(const std::string& answer, size_t& at) {
        banner_ = loadBanner(answer);
        auto creative = creativeOf(banner_);
        if (creative) at = expectLines(creative, 0, {"stateChange default", "ready default"});
        return creative;
    }
    static std::shared_ptr<GADWebAdView> creativeOf(const std::shared_ptr<GADBannerView>& banner) {
        const auto& ad = banner->bannerView()->bannerAd();
        return ad ? webAdViewIn(ad->adView()) : nullptr;
    }

    static std::vector<std::string> mraidLog(const std::shared_ptr<GADWebAdView>& view) {
        std::vector<std::string> lines;
        auto parsed = Value::fromJSON(inCreative(view, "JSON.stringify(window.mraidLog || [])").stringValue());
        if (parsed && parsed.value().isArray()) {
            for (const auto& line : *parsed.value().asArray()) lines.push_back(line.stringValue());
        }
        return lines;
    }
    // Reads the creative's log until `done` holds for it and returns the last reading. The page's
    // messages arrive in their own time, and what they start may wait on the virtual clock (a
    // dismissal's fade), so time moves on while waiting: by two seconds at most over the whole
    // wait, however often the log is read, since the banner refreshes after a minute and a new
    // page starts a new log.
    template <typename Done>
    std::vector<std::string> readLogUntil(const std::shared_ptr<GADWebAdView>& view, Done done, double seconds = 30) {
        std::vector<std::string> lines;
        double advanced = 0;
        waitFor(
            [&] {
                if (advanced < 2) {
                    clock_->advance(0.05);
                    advanced += 0.05;
                }
                lines = mraidLog(view);
                return done(lines);
            },
            seconds);
        return lines;
    }
    // Waits until the creative's log holds `count` lines and returns it.
    std::vector<std::string> mraidLogOf(const std::shared_ptr<GADWebAdView>& view, size_t count) {
        return readLogUntil(view, [count](const std::vector<std::string>& lines) { return lines.size() >= count; });
    }
    // Waits until the creative's log, from line `from` on, holds `expected` in that order (other
    // lines, such as the position poll's size reports, may come between); gives the index after
    // the last one found, or the log's size when they did not all come.
    size_t expectLines(const std::shared_ptr<GADWebAdView>& view, size_t from, const std::vector<std::string>& expected) {
        size_t end = 0;
        bool all = false;
        const auto lines = readLogUntil(view, [&](const std::vector<std::string>& read) {
            size_t next = 0;
            for (size_t i = from; i < read.size() && next < expected.size(); ++i) {
                if (read[i] == expected[next]) {
                    ++next;
                    end = i + 1;
                }
            }
            all = next == expected.size();
            return all;
        });
        if (all) return end;
        std::string held;
        for (const auto& line : lines) held += "\n  " + line;
        ADD_FAILURE() << "the creative's log lacks some of the expected lines; it holds:" << held;
        return lines.size();
    }
    // The page lays itself out in its own process, after the view's size changed; a tap sent
    // before that lands on the zones of the old size, so taps wait for the page to see the view's
    // size.
    void waitForLayout(const std::shared_ptr<GADWebAdView>& view) {
        const auto size = view->webViewController()->webView()->bounds().size;
        const Value expected(std::to_string(static_cast<int>(size.width)) + "x" + std::to_string(static_cast<int>(size.height)));
        EXPECT_TRUE(waitFor([&] { return inCreative(view, "innerWidth + 'x' + innerHeight") == expected; }))
            << "the page never laid itself out at the view's size " << expected.stringValue();
    }
    // A person taps one of the creative's side-by-side zones (zone `index` of `count`).
    void tapZone(const std::shared_ptr<GADWebAdView>& view, size_t index, size_t count) {
        waitForLayout(view);
        window_->tap({35 + (static_cast<double>(index) + 0.5) * 320 / static_cast<double>(count), 85});
        pump();
    }
    // The same, as a person's click through the desktop window.
    void personClicksZone(const std::shared_ptr<GADWebAdView>& view, size_t index, size_t count) {
        waitForLayout(view);
        personClicks({35 + (static_cast<double>(index) + 0.5) * 320 / static_cast<double>(count), 85});
    }
    // A person's click at a point of the window; the window goes on the desktop, the banner's
    // page embedded, at the first click.
    void personClicks(platform::CGPoint point) {
        if (!desktop_) desktop_ = adstest::showOnDesktop(window_, clock_.clock());
        ASSERT_TRUE(desktop_);
        adstest::personClicks(point);
    }
    // A ready "mraid_expand" creative expanded by its zone that asks for custom close (and draws
    // none); gives the controller shown once the creative hears "expanded", `at` the log index
    // after that line.
    std::shared_ptr<GADFullScreenAdViewController> expandedWithCustomClose(std::shared_ptr<GADWebAdView>& creative,
                                                                           size_t& at) {
        creative = readyCreative("mraid_expand", at);
        if (!creative) return nullptr;
        tapZone(creative, 2, 3);
        at = expectLines(creative, at, {"stateChange expanded"});
        return std::dynamic_pointer_cast<GADFullScreenAdViewController>(
            window_->rootViewController()->presentedViewController());
    }
    // A person taps the centre of the controller's close region, once; gives the view the tap
    // reached.
    std::shared_ptr<platform::UIView> tapCloseRegion(const std::shared_ptr<GADFullScreenAdViewController>& controller) {
        const auto& closeButton = controller->closeButton();
        const platform::CGRect region = closeButton->convertRectToView(closeButton->bounds(), window_.get());
        return window_->tap({region.origin.x + region.size.width / 2, region.origin.y + region.size.height / 2});
    }
    // Waits for the creative's "default" after its expand ended and the window's controller to
    // be gone; gives the log index after that line.
    size_t expectClosed(const std::shared_ptr<GADWebAdView>& creative, size_t at) {
        at = expectLines(creative, at, {"stateChange default"});
        settle();
        EXPECT_FALSE(window_->rootViewController()->presentedViewController());
        return at;
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            clock_->advance(0.2);
            pump();
        }
    }

    std::shared_ptr<BannerLoadDelegate> delegate_ = std::make_shared<BannerLoadDelegate>();
    std::shared_ptr<GADBannerView> banner_;
    std::string adUnit_;
    std::shared_ptr<platform::DesktopWindow> desktop_;
};

TEST_F(MRAIDEndToEnd, TheBannerIsReadyOnceInAWindowAndKnowsItsSizeAndDefaultPosition) {
    auto banner = loadBanner("mraid_resize", false);
    auto creative = creativeOf(banner);
    ASSERT_TRUE(creative);
    ASSERT_TRUE(waitFor([&] { return inCreative(creative, "typeof mraid === 'object'") == Value(true); }));
    settle();
    EXPECT_EQ(inCreative(creative, "mraid.getState()"), Value("loading"));
    EXPECT_TRUE(mraidLog(creative).empty());

    window_->rootViewController()->view()->addSubview(banner);
    EXPECT_EQ(mraidLogOf(creative, 2), (std::vector<std::string>{"stateChange default", "ready default"}));
    // Positions are relative to the usable area, which starts below the 47-point status area.
    EXPECT_EQ(inCreative(creative, "JSON.stringify(mraid.getDefaultPosition())"),
              Value(R"({"x":35,"y":13,"width":320,"height":50})"));
    EXPECT_EQ(inCreative(creative, "JSON.stringify(mraid.getCurrentPosition())"),
              Value(R"({"x":35,"y":13,"width":320,"height":50})"));
    EXPECT_EQ(inCreative(creative, "JSON.stringify(mraid.getScreenSize())"), Value(R"({"width":390,"height":844})"));
    EXPECT_EQ(inCreative(creative, "JSON.stringify(mraid.getMaxSize())"), Value(R"({"width":390,"height":763})"));
    EXPECT_EQ(inCreative(creative, "mraid.getVersion()"), Value("3.0"));
}

TEST_F(MRAIDEndToEnd, ResizesValidOffScreenRefusedAndInvalid) {
    size_t at = 0;
    auto creative = readyCreative("mraid_resize", at);
    ASSERT_TRUE(creative);

    tapZone(creative, 0, 4);  // valid
    at = expectLines(creative, at, {"sizeChange 320x250", "stateChange resized"});
    EXPECT_EQ(creative->window(), window_);
    EXPECT_TRUE(CGRectEqualToRect(creative->convertRectToView(creative->bounds(), window_.get()),
                                  platform::CGRect{{35, 60}, {320, 250}}));
    inCreative(creative, "mraid.close()");
    at = expectLines(creative, at, {"sizeChange 320x50", "stateChange default"});

    tapZone(creative, 1, 4);  // off screen, with the close region on screen
    at = expectLines(creative, at, {"sizeChange 600x100", "stateChange resized"});
    inCreative(creative, "mraid.close()");
    at = expectLines(creative, at, {"sizeChange 320x50", "stateChange default"});

    tapZone(creative, 2, 4);  // off screen with the close region off screen
    at = expectLines(creative, at,
                     {"error setResizeProperties: Received invalid resize properties {width: 320, height: 250, offsetX: 0, "
                      "offsetY: -5000, customClosePosition: 0, allowOffscreen: YES, collapsible: NO}"});
    tapZone(creative, 3, 4);  // wider than the window
    at = expectLines(creative, at,
                     {"error setResizeProperties: Received invalid resize properties {width: 2000, height: 100, offsetX: 0, "
                      "offsetY: 0, customClosePosition: 0, allowOffscreen: NO, collapsible: NO}"});
    EXPECT_EQ(inCreative(creative, "mraid.getState()"), Value("default"));
}

TEST_F(MRAIDEndToEnd, AResizeAfterRotationUsesTheNewScreen) {
    size_t at = 0;
    auto creative = readyCreative("mraid_resize", at);
    ASSERT_TRUE(creative);
    window_->windowScene()->setInterfaceOrientation(platform::UIInterfaceOrientation::LandscapeRight);
    settle();
    EXPECT_EQ(inCreative(creative, "JSON.stringify(mraid.getScreenSize())"), Value(R"({"width":844,"height":390})"));
    EXPECT_EQ(inCreative(creative, "JSON.stringify(mraid.getMaxSize())"), Value(R"({"width":750,"height":369})"));

    tapZone(creative, 0, 4);  // valid
    at = expectLines(creative, at, {"sizeChange 320x250", "stateChange resized"});
    // Kept within the usable area, which starts 47 points from the left in landscape.
    EXPECT_TRUE(CGRectEqualToRect(creative->convertRectToView(creative->bounds(), window_.get()),
                                  platform::CGRect{{47, 60}, {320, 250}}));
}

TEST_F(MRAIDEndToEnd, OneAndTwoPartExpandsReachExpandedAndCloseBringsDefaultBack) {
    size_t at = 0;
    auto creative = readyCreative("mraid_expand", at);
    ASSERT_TRUE(creative);

    tapZone(creative, 0, 3);  // one part
    at = expectLines(creative, at, {"stateChange expanded"});
    auto controller =
        std::dynamic_pointer_cast<GADFullScreenAdViewController>(window_->rootViewController()->presentedViewController());
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->adView(), creative);
    inCreative(creative, "mraid.close()");
    at = expectClosed(creative, at);

    tapZone(creative, 1, 3);  // two parts
    at = expectLines(creative, at, {"stateChange expanded"});
    controller =
        std::dynamic_pointer_cast<GADFullScreenAdViewController>(window_->rootViewController()->presentedViewController());
    ASSERT_TRUE(controller);
    auto second = std::dynamic_pointer_cast<GADWebAdView>(controller->adView());
    ASSERT_TRUE(second);
    EXPECT_NE(second, creative);
    expectLines(second, 0, {"stateChange expanded", "ready expanded"});
    inCreative(second, "mraid.close()");
    at = expectClosed(creative, at);
}

TEST_F(MRAIDEndToEnd, AtEachStateChangeThePlaceAndMaxSizeAreThoseOfTheNewState) {
    size_t at = 0;
    auto creative = readyCreative("mraid_expand", at);
    ASSERT_TRUE(creative);
    // Expanded, the ad covers the window, its status bar hidden: that is the size it is promised.
    EXPECT_EQ(inCreative(creative, "JSON.stringify(mraid.getExpandProperties())"),
              Value(R"({"width":390,"height":844,"useCustomClose":false,"isModal":true})"));
    inCreative(creative,
               "window.atEvents = [];"
               "mraid.addEventListener('stateChange', function (state) {"
               "  atEvents.push([state, mraid.getCurrentPosition(), mraid.getMaxSize()]); });"
               "mraid.addEventListener('sizeChange', function (width, height) {"
               "  var p = mraid.getCurrentPosition(); atEvents.push(['size', width, height, p.width, p.height]); });"
               "true");

    tapZone(creative, 0, 3);  // one part
    at = expectLines(creative, at, {"stateChange expanded"});
    inCreative(creative, "mraid.close()");
    at = expectLines(creative, at, {"stateChange default"});
    EXPECT_EQ(Value::fromJSON(inCreative(creative, "JSON.stringify(window.atEvents)").stringValue()).value(),
              Value::fromJSON(R"([
                  ["size", 390, 844, 390, 844],
                  ["expanded", {"x": 0, "y": 0, "width": 390, "height": 844}, {"width": 390, "height": 844}],
                  ["size", 320, 50, 320, 50],
                  ["default", {"x": 35, "y": 13, "width": 320, "height": 50}, {"width": 390, "height": 763}]])")
                  .value());
}

TEST_F(MRAIDEndToEnd, AtEveryEventOfAnExpandAndACloseEveryGetterReadsTheNewState) {
    size_t at = 0;
    auto creative = readyCreative("mraid_expand", at);
    ASSERT_TRUE(creative);
    // Every handler reads every getter; the exposure handler adds what it was told.
    inCreative(creative,
               "window.heard = {};"
               "['sizeChange', 'stateChange', 'exposureChange'].forEach(function (name) {"
               "  mraid.addEventListener(name, function () {"
               "    var seen = {event: name, state: mraid.getState(), position: mraid.getCurrentPosition(),"
               "                maxSize: mraid.getMaxSize(), screenSize: mraid.getScreenSize()};"
               "    if (name === 'exposureChange') seen.exposure = [arguments[0], arguments[1]];"
               "    (heard[window.phase] = heard[window.phase] || []).push(seen); }); });"
               "true");
    const Value expanded = Value::fromJSON(R"({"state": "expanded", "position": {"x": 0, "y": 0, "width": 390, "height": 844},
        "maxSize": {"width": 390, "height": 844}, "screenSize": {"width": 390, "height": 844},
        "exposure": [100, {"x": 0, "y": 0, "width": 390, "height": 844}]})").value();
    const Value collapsed = Value::fromJSON(R"({"state": "default", "position": {"x": 35, "y": 13, "width": 320, "height": 50},
        "maxSize": {"width": 390, "height": 763}, "screenSize": {"width": 390, "height": 844},
        "exposure": [100, {"x": 0, "y": 0, "width": 320, "height": 50}]})").value();
    struct Phase {
        const char* name;
        std::function<void()> act;
        const char* stateLine;
        const Value& expected;
    };
    const Phase phases[] = {
        {"expand", [&] { tapZone(creative, 0, 3); }, "stateChange expanded", expanded},
        {"close", [&] { inCreative(creative, "mraid.close()"); }, "stateChange default", collapsed},
    };
    for (const auto& phase : phases) {
        SCOPED_TRACE(phase.name);
        inCreative(creative, std::string("window.phase = '") + phase.name + "'; true");
        phase.act();
        at = expectLines(creative, at, {phase.stateLine});
        settle();
        const Value heard = Value::fromJSON(inCreative(creative, std::string("JSON.stringify(heard['") + phase.name + "'] || [])")
                                                .stringValue())
                                .value();
        ASSERT_TRUE(heard.isArray());
        std::vector<std::string> events;
        for (const Value& seen : *heard.asArray()) {
            const std::string event = seen.find("event")->stringValue();
            events.push_back(event);
            for (const char* getter : {"state", "position", "maxSize", "screenSize"}) {
                EXPECT_EQ(*seen.find(getter), *phase.expected.find(getter)) << "at " << event << ", " << getter;
            }
            if (event == "exposureChange") EXPECT_EQ(*seen.find("exposure"), *phase.expected.find("exposure"));
        }
        EXPECT_EQ(events, (std::vector<std::string>{"sizeChange", "stateChange", "exposureChange"}));
    }
}

TEST_F(MRAIDEndToEnd, TheHostsCloseRegionEndsAnExpandWhoseCreativeDrawsNoCloseControl) {
    size_t at = 0;
    std::shared_ptr<GADWebAdView> creative;
    auto controller = expandedWithCustomClose(creative, at);
    ASSERT_TRUE(controller);
    settle();
    const auto& closeButton = controller->closeButton();
    EXPECT_TRUE(closeButton->isEnabled());
    EXPECT_EQ(closeButton->currentImage(), closeButton->closeButtonImage());
    ASSERT_TRUE(closeButton->closeButtonImage());

    EXPECT_GT(closeButton->convertRectToView(closeButton->bounds(), window_.get()).origin.x, 300) << "not top right";
    EXPECT_EQ(tapCloseRegion(controller), std::static_pointer_cast<platform::UIView>(closeButton));
    at = expectClosed(creative, at);
}

// The creative is told "expanded" once the expanded ad takes touches: a person's first tap on
// the close region, as soon as the creative knows itself expanded, closes it.
TEST_F(MRAIDEndToEnd, TheFirstTapOnTheCloseRegionOnceExpandedClosesTheAd) {
    size_t at = 0;
    std::shared_ptr<GADWebAdView> creative;
    auto controller = expandedWithCustomClose(creative, at);
    ASSERT_TRUE(controller);
    EXPECT_EQ(tapCloseRegion(controller), std::static_pointer_cast<platform::UIView>(controller->closeButton()));
    at = expectClosed(creative, at);
}

TEST_F(MRAIDEndToEnd, EachSizeAndStateReachesTheCreativeOnceInThatOrder) {
    size_t at = 0;
    auto creative = readyCreative("mraid_resize", at);
    ASSERT_TRUE(creative);
    // The creative's own handler hears every host message after the MRAID script.
    inCreative(creative,
               "window.hostLog = [];"
               "VIRA_ReceiveMessage = function (name, p) {"
               "  if (name === 'onSizeChanged') hostLog.push(name + ' ' + [p.x, p.y, p.width, p.height].join());"
               "  if (name === 'onStateChanged') hostLog.push(name + ' ' + p.state); };"
               "true");

    tapZone(creative, 0, 4);  // valid
    at = expectLines(creative, at, {"stateChange resized"});
    settle();
    inCreative(creative, "mraid.close()");
    at = expectLines(creative, at, {"stateChange default"});
    settle();
    settle();
    EXPECT_EQ(inCreative(creative, "JSON.stringify(window.hostLog)"),
              Value(R"(["onSizeChanged 35,13,320,250","onStateChanged resized",)"
                    R"("onSizeChanged 35,13,320,50","onStateChanged default"])"));
}

TEST_F(MRAIDEndToEnd, UnloadRefreshesTheBanner) {
    auto banner = loadBanner("mraid_unload");
    auto creative = creativeOf(banner);
    ASSERT_TRUE(creative);
    expectLines(creative, 0, {"stateChange default", "ready default"});
    auto requests = [&] {
        size_t count = 0;
        auto all = control("GET", "/adserver/control/requests");
        for (const auto& entry : all.isArray() ? *all.asArray() : Value::Array{}) {
            const auto* unit = entry.find("ad_unit");
            if (unit && *unit == Value(adUnit_)) ++count;
        }
        return count;
    };
    ASSERT_EQ(requests(), 1u);
    tapZone(creative, 0, 1);
    EXPECT_TRUE(waitFor([&] {
        pump();
        return requests() == 2u;
    }));
}

// With click protection on, the creative's own resize is refused until a person clicks the ad;
// the person's click on its resize zone resizes it.
TEST_F(MRAIDEndToEnd, AResizeWaitsForAPersonsClickOnTheAd) {
    size_t at = 0;
    auto creative = readyCreative("mraid_click_protection", at);
    ASSERT_TRUE(creative);
    inCreative(creative, "sonvaleCreative.run('resize')");
    at = expectLines(creative, at, {"error resize: Resizing an ad is not allowed until the user interacts with the ad."});
    EXPECT_EQ(inCreative(creative, "mraid.getState()"), Value("default"));

    personClicksZone(creative, 0, 2);
    at = expectLines(creative, at, {"sizeChange 320x250", "stateChange resized"});
    EXPECT_TRUE(CGRectEqualToRect(creative->convertRectToView(creative->bounds(), window_.get()),
                                  platform::CGRect{{35, 60}, {320, 250}}));
}

// With click protection on, the creative's own expand is refused until a person clicks the ad
// (the banner keeps its live creative); the person's click on its expand zone expands it.
TEST_F(MRAIDEndToEnd, AnExpandWaitsForAPersonsClickOnTheAd) {
    size_t at = 0;
    auto creative = readyCreative("mraid_click_protection", at);
    ASSERT_TRUE(creative);
    inCreative(creative, "sonvaleCreative.run('expand')");
    at = expectLines(creative, at, {"error expand: Expanding an ad is not allowed until the user interacts with the ad."});
    EXPECT_FALSE(window_->rootViewController()->presentedViewController());
    EXPECT_TRUE(creative->isDescendantOfView(banner_.get())) << "the banner shows a snapshot";

    personClicksZone(creative, 1, 2);
    at = expectLines(creative, at, {"stateChange expanded"});
    EXPECT_TRUE(std::dynamic_pointer_cast<GADFullScreenAdViewController>(window_->rootViewController()->presentedViewController()));
}

// A person's click on the close region of a resized ad, which lies over the creative's page,
// ends the resize. The region shows no image (the creative draws its close mark) and is live
// where the setting says so.
TEST_F(MRAIDEndToEnd, APersonsClickOnTheResizedAdsCloseRegionEndsTheResize) {
    setSettings({{"close_button_invis", Value(true)}});
    size_t at = 0;
    auto creative = readyCreative("mraid_resize", at);
    ASSERT_TRUE(creative);
    personClicksZone(creative, 0, 4);  // valid: 320 x 250 in the banner's place, closed at the top right
    at = expectLines(creative, at, {"sizeChange 320x250", "stateChange resized"});

    personClicks({330, 85});  // the 50 x 50 close region at (305, 60)
    at = expectLines(creative, at, {"sizeChange 320x50", "stateChange default"});
    EXPECT_EQ(inCreative(creative, "mraid.getState()"), Value("default"));
}

}  // namespace
