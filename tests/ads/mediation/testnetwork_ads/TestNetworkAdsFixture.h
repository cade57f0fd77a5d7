#pragma once
// The test network's ads through the SDK: the SDK started once with its adapter library loaded
// from the adapters folder and set up, a shown window, and the network's pings as its server
// recorded them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "PageRoadSupport.h"
#include "TestNetworkAdapterStart.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/window/DesktopWindow.h"
#include "platform/web/WKWebView.h"

namespace mediationtest {

class TestNetworkAds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pageroad::pointAtDevserver();
        pageroad::control("POST", "/testnetwork/control/mediation", R"({
          "initializer_settings": {"config": {"GADMediationAdapterTestNetwork":
              {"data": [{"format": "banner", "data": {"app_key": "tn-app"}}]}}},
          "ad_unit_id_settings": [], "signal_adapters": [], "adapter_settings": []
        })");
        started_ = startWithAdapters().has_value();
    }
    void SetUp() override {
        ASSERT_TRUE(started_);
        ASSERT_TRUE(platform::ClassRegistry::shared().classExists(kTestNetworkAdapter));
        pageroad::pointAtDevserver();
        pageroad::control("POST", "/testnetwork/control/reset", "{}");
        auto scene = platform::UIWindowScene::make();
        scene->setActivationState(platform::UISceneActivationState::ForegroundActive);
        window_ = platform::UIWindow::makeWithWindowScene(scene);
        window_->setRootViewController(platform::UIViewController::make());
        window_->makeKeyAndVisible();
    }
    void TearDown() override { window_->setHidden(true); }

    // Sets the ad server's answer for the ad unit.
    static void answer(const std::string& adUnit, const std::string& answer) {
        pageroad::control("POST", "/adserver/control/answer",
                          R"({"ad_unit": ")" + adUnit + R"(", "answer": ")" + answer + R"("})");
    }

    // The network's pings to the path with the query.
    static size_t pingsTo(const std::string& path, const std::string& query) {
        const platform::Value pings = pageroad::control("GET", "/testnetwork/control/pings");
        size_t count = 0;
        if (!pings.isArray()) return count;
        for (const platform::Value& ping : *pings.asArray()) {
            const platform::Value* pingPath = ping.find("path");
            const platform::Value* pingQuery = ping.find("query");
            count += pingPath && pingQuery && pingPath->stringValue() == path && pingQuery->stringValue() == query;
        }
        return count;
    }

    // The first web view in the view's tree.
    static std::shared_ptr<platform::WKWebView> webViewIn(const std::shared_ptr<platform::UIView>& view) {
        if (!view) return nullptr;
        if (auto web = std::dynamic_pointer_cast<platform::WKWebView>(view)) return web;
        for (const auto& child : view->subviews()) {
            if (auto web = webViewIn(child)) return web;
        }
        return nullptr;
    }

    // The controller presented last over the window's root, or null.
    std::shared_ptr<platform::UIViewController> topPresented() const {
        std::shared_ptr<platform::UIViewController> top;
        for (auto next = window_->rootViewController()->presentedViewController(); next;
             next = next->presentedViewController()) {
            top = next;
        }
        return top;
    }

    // Runs a script in the page and waits for it to have run.
    static void runInPage(const std::shared_ptr<platform::WKWebView>& webView, const std::string& script) {
        bool done = false;
        webView->evaluateJavaScript(script, [&](platform::Result<platform::Value>) { done = true; });
        EXPECT_TRUE(pageroad::waitFor([&] { return done; }));
    }

    // Whether the window's picture shows the colour (within 3 per channel) at the point (window
    // points); true without a display, where nothing can be seen.
    bool showsColourAt(platform::CGPoint point, platform::CGPixel colour) const {
        if (!platform::DesktopWindow::displayAvailable()) return true;
        auto desktop = platform::DesktopWindow::make(window_, {});
        if (!desktop) return false;
        desktop->start();
        const bool shown = pageroad::waitFor([&] {
            desktop->redraw();
            auto shot = desktop->screenshot();
            if (!shot) return false;
            const platform::CGPixel seen =
                shot->pixel(size_t(point.x * desktop->scale()), size_t(point.y * desktop->scale()));
            return std::abs(seen.red - colour.red) <= 3 && std::abs(seen.green - colour.green) <= 3 &&
                   std::abs(seen.blue - colour.blue) <= 3;
        });
        desktop->stop();
        return shown;
    }

    std::shared_ptr<platform::UIWindow> window_;
    static inline bool started_ = false;
};

}  // namespace mediationtest
