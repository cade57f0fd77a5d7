/*
 * Builds a banner from its web view outwards, then lets a test act as the creative and read back
 * what the SDK told it. SetUp leaves the container off the window, so a test that needs it on
 * screen calls showBanner. SDK messages land in an array inside the page; read() fetches that
 * array as JSON and turns it into Received records, which the static helpers then filter by name.
 * The recording page has to be loaded before messages are read, because the marker that ends each
 * read is itself recorded by that page.
 */
#pragma once
// A banner in a portrait phone window whose creative page records every message the SDK sends
// it, with the MRAID monitors of the banner attached. The phone is 390 x 844 points with a
// usable (safe) area from y 47 to y 810; the banner view sits at (35, 400), 320 x 50.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/mraid/GADExpandActionMonitor.h"
#include "ads/render/mraid/GADExpandActionMonitorConfiguration.h"
#include "ads/render/mraid/GADMRAIDActionMonitor.h"
#include "ads/render/views/GADSwappableView.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewController.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/web/WKWebView.h"

namespace platform {
// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of Value.
// Failed comparisons then print the value's description.
inline void PrintTo(const Value& value, std::ostream* os) { *os << value.description(); }
}  // namespace platform

namespace mraidtest {

// One message the page received: its name and parameters (null when none).
struct Received {
    std::string name;
    platform::Value parameters;
};

// JSON.stringify drops keys whose value is undefined, so a missing argument is stored as null.
// That way read() finds a "params" key in each entry.
inline const char* kRecordingPage =
    "<html><body style='margin:0'><script>window.received=[];"
    "function VIRA_ReceiveMessage(name,params){window.received.push({name:name,params:params===undefined?null:params});}"
    "</script></body></html>";

class MRAIDBannerTest : public adstest::AdsUITest {
protected:
    void SetUp() override {
        adstest::AdsUITest::SetUp();
        // Set before the web view is made. The settings object is shared by the whole process,
        // which is why TearDown resets it.
        GADSettings::sharedInstance()->addEntriesFromDictionary(
            {{"allow_early_networking_before_init", platform::Value(true)}});
        window_ = makeWindow(makeScene());
        provider_ = GADRootViewControllerProvider::make();
        // The provider knows the window's root controller before the ad content is built around
        // it.
        provider_->updateViewController(window_->rootViewController());
        ad_ = std::make_shared<GADAdContent>(GADEventContext::rootContext(), provider_);
        webAdView_ = GADWebAdView::make({{0, 0}, {320, 50}}, GADEventContext::rootContext());
        swappableView_ = GADSwappableView::make(webAdView_, GADEventContext::rootContext());
        bannerView_ = platform::UIView::make();
        bannerView_->setFrame({{35, 400}, {320, 50}});
        // Uses the bounds, which start at (0, 0), because the swappable view is placed in the
        // container's own coordinates. The container's frame would shift it by (35, 400) a second
        // time.
        swappableView_->setFrame(bannerView_->bounds());
        bannerView_->addSubview(swappableView_);
        clickProtection_ = GADClickProtection::make(ad_, bannerView_, true, std::nullopt);
        configuration_ = GADExpandActionMonitorConfiguration::makeWithSwappableView(
            swappableView_, bannerView_, false, clickProtection_, {});
    }
    void TearDown() override {
        // The settings and the application delegate belong to the process, not to the fixture, so
        // both are put back before the base class tears down.
        GADSettings::sharedInstance()->resetToDefaults();
        platform::UIApplication::sharedApplication()->setDelegate(nullptr);
        adstest::AdsUITest::TearDown();
    }

    void showBanner() {
        window_->rootViewController()->view()->addSubview(bannerView_);
        pump();
    }
    void loadPage(const std::string& html = kRecordingPage) {
        // Held by shared pointer so that a completion arriving after the wait has given up still
        // writes to live memory.
        auto done = std::make_shared<bool>(false);
        webAdView_->loadHTMLString(html, std::nullopt, [done](std::optional<platform::Error>) { *done = true; });
        ASSERT_TRUE(adstest::waitUntil([&] { return *done; }));
    }
    // The creative sends a raru action, as its page would.
    void send(const std::shared_ptr<GADWebAdView>& view, const std::string& raru) {
        // Hands the request straight to the view's navigation callback, so no script has to run in
        // the page. The pump afterwards lets work that the action queued on the run loop take
        // place.
        view->webViewControllerShouldStartLoadWithRequest(*view->webViewController(),
                                                          platform::URLRequest(*platform::URL::fromString("raru://sdk/" + raru)),
                                                          platform::WKNavigationType::Other);
        pump();
    }
    void send(const std::string& raru) { send(webAdView_, raru); }
    // A window point inside the banner, which spans x 35 to 355 and y 400 to 450; in the banner's
    // own coordinates it is (65, 25).
    void touchBanner() { window_->tap({100, 425}); }

    // Everything the page has received so far, in order. SDK events reach the page through a
    // serial hand-over, so a marker event sent now arrives after every earlier one.
    static std::vector<Received> received(const std::shared_ptr<GADWebAdView>& view) {
        static const std::string kMarker = "mraidtest.marker.";
        // The counter runs on across calls and views, so each marker name is new and one left in
        // the array by an earlier call cannot end this wait.
        static int markers = 0;
        const std::string marker = kMarker + std::to_string(++markers);
        view->dispatchSDKEvent(marker, std::nullopt);
        std::vector<Received> all;
        // Each round reads the whole array again and stops once this call's marker is the last
        // entry.
        const bool marked = adstest::waitUntil([&] {
            all = read(view);
            return !all.empty() && all.back().name == marker;
        });
        EXPECT_TRUE(marked) << "the page never got the marker";
        std::vector<Received> out;
        for (auto& message : all) {
            // Markers of earlier calls stay in the page's array, so everything with the prefix is
            // dropped, not just the newest marker.
            if (message.name.rfind(kMarker, 0) != 0) out.push_back(std::move(message));
        }
        return out;
    }
    // Takes one snapshot of the page's array without waiting for messages still on their way. A
    // page that has no such array answers '[]', and an answer that is not a JSON array gives an
    // empty list.
    static std::vector<Received> read(const std::shared_ptr<GADWebAdView>& view) {
        struct Answer {
            bool answered = false;
            platform::Value value;
        };
        // Shared with the callback, which may run after the wait below has ended.
        auto answer = std::make_shared<Answer>();
        view->webViewController()->webView()->evaluateJavaScript(
            "window.received ? JSON.stringify(window.received) : '[]'", [answer](platform::Result<platform::Value> result) {
                if (result) answer->value = result.value();
                answer->answered = true;
            });
        adstest::waitUntil([&] { return answer->answered; });
        std::vector<Received> out;
        auto parsed = platform::Value::fromJSON(answer->value.stringValue());
        if (!parsed || !parsed.value().isArray()) return out;
        for (const auto& entry : *parsed.value().asArray()) {
            const auto* dictionary = entry.asDictionary();
            if (!dictionary) continue;
            out.push_back({dictionary->at("name").stringValue(), dictionary->at("params")});
        }
        return out;
    }
    std::vector<Received> received() { return received(webAdView_); }
    // What the page has received once it holds at least `count` state changes (bounded), since
    // a presentation may finish a run-loop turn after the request.
    std::vector<Received> receivedWithStates(size_t count) {
        std::vector<Received> messages;
        // Each round sends a marker of its own through received(). If the count is never reached,
        // the last list read is returned and the caller's comparison shows what was missing.
        adstest::waitUntil([&] {
            messages = received();
            return states(messages).size() >= count;
        });
        return messages;
    }
    static std::vector<std::string> names(const std::vector<Received>& messages) {
        std::vector<std::string> out;
        for (const auto& message : messages) out.push_back(message.name);
        return out;
    }
    // The parameters of the messages of that name, keeping only the given keys.
    static std::vector<platform::Value::Dictionary> parametersOf(const std::vector<Received>& messages,
                                                                 const std::string& name,
                                                                 const std::vector<std::string>& keys) {
        std::vector<platform::Value::Dictionary> out;
        for (const auto& message : messages) {
            if (message.name != name) continue;
            platform::Value::Dictionary kept;
            if (const auto* all = message.parameters.asDictionary()) {
                for (const auto& key : keys) {
                    auto found = all->find(key);
                    if (found != all->end()) kept[key] = found->second;
                }
            }
            // Added even when no key was found or the parameters were null, so the result has one
            // entry per matching message, in order.
            out.push_back(kept);
        }
        return out;
    }
    static std::vector<std::string> states(const std::vector<Received>& messages) {
        std::vector<std::string> out;
        // Needs a "state" in each onStateChanged message: parametersOf leaves absent keys out, and
        // at() requires the key.
        for (const auto& p : parametersOf(messages, "onStateChanged", {"state"})) out.push_back(p.at("state").stringValue());
        return out;
    }
    static std::vector<platform::Value::Dictionary> errors(const std::vector<Received>& messages) {
        return parametersOf(messages, "onError", {"message", "action"});
    }
    // Converts the bounds rather than the frame, since the conversion starts from the view's own
    // coordinates. The view has to be in a window for the result to be in that window's
    // coordinates.
    static platform::CGRect frameInWindow(const std::shared_ptr<platform::UIView>& view) {
        return view->convertRectToView(view->bounds(), view->window().get());
    }

    std::shared_ptr<platform::UIWindow> window_;
    std::shared_ptr<GADRootViewControllerProvider> provider_;
    std::shared_ptr<GADAdContent> ad_;
    std::shared_ptr<GADWebAdView> webAdView_;
    std::shared_ptr<GADSwappableView> swappableView_;
    std::shared_ptr<platform::UIView> bannerView_;
    std::shared_ptr<GADClickProtection> clickProtection_;
    std::shared_ptr<GADExpandActionMonitorConfiguration> configuration_;
};

}  // namespace mraidtest
