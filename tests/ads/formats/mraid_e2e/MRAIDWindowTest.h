#pragma once
// What the MRAID end-to-end tests share: a window on the devserver, the creative's web ad view
// found in an ad's views, and scripts evaluated in it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AdsUITest.h"
#include "PageRoadSupport.h"
#include "WebAdViewLookup.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewController.h"
#include "platform/web/WKWebView.h"

namespace mraide2e {

using adstest::webAdViewIn;

class MRAIDWindowTest : public adstest::AdsUITest {
protected:
    void SetUp() override {
        AdsUITest::SetUp();
        pageroad::pointAtDevserver();
        window_ = makeWindow(makeScene());
    }
    void TearDown() override {
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }

    static platform::Value inCreative(const std::shared_ptr<GADWebAdView>& view, const std::string& script) {
        struct Answer {
            bool done = false;
            platform::Value value;
        };
        // Shared with the completion, which may come after a timed-out wait.
        auto answer = std::make_shared<Answer>();
        view->webViewController()->webView()->evaluateJavaScript(script,
                                                                 [answer](platform::Result<platform::Value> result) {
                                                                     if (result.ok()) answer->value = *result;
                                                                     answer->done = true;
                                                                 });
        adstest::waitUntil([&] { return answer->done; }, 30);
        return answer->value;
    }

    std::shared_ptr<platform::UIWindow> window_;
};

}  // namespace mraide2e
