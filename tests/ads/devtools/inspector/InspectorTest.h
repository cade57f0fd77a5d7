#pragma once
// Shared fixture of the inspector tests: the headless phone with a key window, test mode on (the
// inspector gate open), a recording inspector page served by the in-process devserver, the error
// events, and helpers that open the inspector, talk to its page and let animations end on the
// virtual clock.
//
// The page keeps every record that window.inspectorInfo received and sends a RARU message when
// told to navigate.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "PageRoadSupport.h"
#include "ProcessServer.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/core/ui/GADMainWindow.h"
#include "ads/devtools/inspector/GADInspector.h"
#include "ads/render/web/GADWebViewController.h"
#include "platform/sheets/CMMotionManager.h"
#include "platform/ui/kit/UIAlertController.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/web/WKWebView.h"

namespace inspectortest {

inline constexpr const char* kPagePath = "/inspector-test/page";

inline const char* kRecordingPage = R"(<!doctype html>
<html><body><p>inspector test page</p><script>
window.received = [];
window.inspectorInfo = function (record) { window.received.push(record); };
window.send = function (url) { window.webkit.messageHandlers.gadRARUHandler.postMessage(url); };
</script></body></html>)";

inline std::string pageURL() {
    static const bool added = [] {
        devservertest::processServer().addRoute("GET", kPagePath, [](const devserver::Request&, devserver::Response& response) {
            response.contentType = "text/html; charset=utf-8";
            response.body = kRecordingPage;
        });
        return true;
    }();
    (void)added;
    return devservertest::processServer().baseURL() + kPagePath;
}

// What one opening's completion received.
struct Opening {
    int calls = 0;
    std::optional<platform::Error> error;
};

class InspectorTest : public adstest::AdsUITest {
protected:
    void SetUp() override {
        adstest::AdsUITest::SetUp();
        GADSettings::sharedInstance()->resetToDefaults();
        setSettings({{"allow_early_networking_before_init", platform::Value(true)},
                     {"inspector_url_string", platform::Value(pageURL())}});
        GADSetErrorEventObserverForTesting([this](const std::string& message) { errorEvents.push_back(message); });
        GADApplication::sharedInstance()->setAppLevelTestMode(true);
        platform::MotionSensors::reset();
        window = makeWindow(makeScene());
        inspector = GADInspector::sharedInstance();
        pump();
        inspector->setGesture(std::nullopt);
    }
    void TearDown() override {
        if (inspector->isOpen()) {
            pressCloseButton();
            settle();
        }
        inspector->setGesture(std::nullopt);
        platform::MotionSensors::reset();
        GADApplication::sharedInstance()->setAppLevelTestMode(false);
        GADSetErrorEventObserverForTesting(nullptr);
        GADSettings::sharedInstance()->resetToDefaults();
        adstest::AdsUITest::TearDown();
    }

    static void setSettings(const platform::Value::Dictionary& entries) { pageroad::setSettings(entries); }
    // Lets animated transitions end (0.35 s) and the main queue run.
    void settle() {
        pump();
        clock_->advance(0.5);
        pump();
    }

    // The page of an earlier opening stays until the new one has loaded: it is marked first, so
    // that recordsReceived() counts only the new page's records.
    std::shared_ptr<Opening> open(std::shared_ptr<platform::UIViewController> from, std::optional<std::string> action) {
        markTheEarlierPage();
        auto opening = std::make_shared<Opening>();
        inspector->presentInspectorFromViewController(std::move(from), std::move(action),
                                                      [opening](std::optional<platform::Error> error) {
                                                          ++opening->calls;
                                                          opening->error = std::move(error);
                                                      });
        return opening;
    }

    // The controller at the top of the window's presentation chain.
    std::shared_ptr<platform::UIViewController> top() const {
        return GADTopPresentedViewController(window->rootViewController());
    }
    bool inspectorOnScreen() const { return top() == inspector->fullScreenViewController(); }
    std::shared_ptr<platform::UIAlertController> alert() const {
        return std::dynamic_pointer_cast<platform::UIAlertController>(top());
    }

    // Runs a script in the inspector page and returns its result (null when it fails).
    void markTheEarlierPage() const { evaluate("window.earlierPage = true; true"); }
    platform::Value evaluate(const std::string& script) const {
        // Shared with the callback, which may come after a wait that gave up.
        struct Answer {
            bool done = false;
            platform::Value result;
        };
        auto answer = std::make_shared<Answer>();
        inspector->webViewController()->webView()->evaluateJavaScript(script, [answer](platform::Result<platform::Value> value) {
            if (value) answer->result = *value;
            answer->done = true;
        });
        adstest::waitUntil([&] { return answer->done; });
        return answer->result;
    }
    // -1 while the page is an earlier opening's or has received nothing yet.
    int64_t recordsReceived() const {
        return evaluate("window.earlierPage !== true && window.received ? window.received.length : -1").integerValue();
    }
    // The last record the page received, parsed.
    platform::Value::Dictionary lastRecord() const {
        platform::Value text = evaluate("JSON.stringify(window.received[window.received.length - 1])");
        auto parsed = platform::Value::fromJSON(text.stringValue());
        return parsed && parsed->isDictionary() ? *parsed->asDictionary() : platform::Value::Dictionary{};
    }
    // Waits until the page has loaded and received more than `count` records.
    bool waitForRecords(int64_t count) const {
        return adstest::waitUntil([&] { return recordsReceived() > count; });
    }
    // Has the page navigate to a RARU URL.
    void send(const std::string& url) const { evaluate("window.send('" + url + "'); true"); }

    void pressCloseButton() const {
        for (const auto& view : inspector->webViewController()->webView()->subviews()) {
            auto button = std::dynamic_pointer_cast<platform::UIControl>(view);
            if (button && view->accessibilityLabel() == "Close Ad Inspector") {
                button->sendActionsForControlEvents(platform::UIControlEventTouchUpInside);
            }
        }
    }

    std::vector<std::string> errorEvents;
    std::shared_ptr<platform::UIWindow> window;
    std::shared_ptr<GADInspector> inspector;
};

}  // namespace inspectortest
