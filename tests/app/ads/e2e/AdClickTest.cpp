// A person's click on an ad's page, through the doors a person uses: the pointer in the desktop
// window (the X server's test extension) and the page's key at the terminal. Either is one ad
// click the SDK handles: the page stays on its creative, the click ping goes out once and the
// landing page opens in the desktop's browser. With click protection on, a creative's own open
// (in the in-app browser) goes through only after a person's click.
#include "AdsAppFixture.h"
#include "DisplayInput.h"
#include "ads/render/browser/GADBrowserViewController.h"
#include "app/ads/BannerAdView.h"
#include "app/screens/ScreenKeys.h"
#include "app/ads/BannerDebugHold.h"
#include "app/screens/ContentView.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/terminal/TerminalScreen.h"
#include "platform/ui/window/DesktopWindow.h"

namespace apptest {
namespace {

std::shared_ptr<platform::WKWebView> pageUnder(const std::shared_ptr<platform::UIView>& view) {
    if (auto page = std::dynamic_pointer_cast<platform::WKWebView>(view)) return page;
    for (const auto& child : view->subviews())
        if (auto page = pageUnder(child)) return page;
    return nullptr;
}

platform::CGPoint centreInWindow(const platform::UIView& view) {
    const auto frame = view.convertRectToView(view.bounds(), nullptr);
    return {CGRectGetMidX(frame), CGRectGetMidY(frame)};
}

class AdClickTest : public AdsAppFixture {
protected:
    void TearDown() override {
        if (terminal_) terminal_->stop();
        if (desktop_) desktop_->stop();
        terminal_.reset();
        desktop_.reset();
        AdsAppFixture::TearDown();
    }
    void showInDesktopWindow() {
        desktop_ = platform::DesktopWindow::make(app_.window, {});
        ASSERT_TRUE(desktop_) << "no display: run under xvfb-run";
        desktop_->start();
    }
    // The terminal screen as the application sets it up, its frames kept.
    void showAtTerminal() {
        terminal_ = platform::TerminalScreen::make(
            app_.window, {.mode = platform::TerminalScreen::OutputMode::Plain,
                          .write = [this](const std::string& frame) { frames_.push_back(frame); },
                          .plainFrameInterval = 0,
                          .reservedKeys = std::string("q") + app::kDebugHoldKey});
        terminal_->setKeyMap(app::screenKeyMap());
        terminal_->start();
    }
    bool terminalShows(const std::string& text) {
        return waitFor([&] { return !frames_.empty() && frames_.back().find(text) != std::string::npos; }, 30);
    }
    std::shared_ptr<platform::WKWebView> bannerPage() const {
        auto banner = find(app::kBannerIdentifier);
        return banner ? pageUnder(banner) : nullptr;
    }
    platform::Value answerOf(platform::WKWebView& page, const std::string& script) {
        auto answer = std::make_shared<std::optional<platform::Value>>();
        page.evaluateJavaScript(script, [answer](platform::Result<platform::Value> result) {
            *answer = result.ok() ? *result : platform::Value();
        });
        waitFor([&] { return answer->has_value(); }, 20);
        return answer->value_or(platform::Value());
    }
    // The page's address once it has drawn its creative and the SDK would count a click on it.
    void bannerReady() {
        ASSERT_TRUE(waitForLine("Banner ad loaded successfully"));
        auto page = bannerPage();
        ASSERT_TRUE(page);
        ASSERT_TRUE(waitFor([&] { return answerOf(*page, "!!document.getElementById('creative')") == platform::Value(true); }));
        advance(1);
        creativeURL_ = page->URL() ? page->URL()->absoluteString() : "";
    }
    std::vector<std::string> opened() const {
        std::vector<std::string> urls;
        for (const auto& request : platform::UIApplication::sharedApplication()->openedURLs()) urls.push_back(request.url);
        return urls;
    }
    std::string base() const { return env_->server().tlsBaseURL(); }
    // One click, as the SDK records it for the banner, and its landing page in the desktop's
    // browser; the banner's page stays on its creative.
    void expectOneBannerClick() {
        ASSERT_TRUE(waitFor([&] { return !opened().empty(); }, 30)) << "nothing was opened";
        ASSERT_EQ(opened().size(), 1u);
        EXPECT_TRUE(opened()[0].starts_with(base() + "/sink/ping/click?request_id=")) << opened()[0];
        EXPECT_TRUE(waitFor([&] { return env_->server().requestCount("/sink/ping/ad-click") == 1; }, 30));
        advance(2);
        EXPECT_EQ(env_->server().requestCount("/sink/ping/ad-click"), 1u);
        EXPECT_EQ(env_->server().requestCount("/sink/ping/click"), 0u) << "the banner's page went to the landing page";
        auto page = bannerPage();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->URL() ? page->URL()->absoluteString() : "", creativeURL_);
        EXPECT_EQ(answerOf(*page, "document.getElementById('creative').textContent"), platform::Value("Local banner"));
    }

    std::shared_ptr<platform::DesktopWindow> desktop_;
    std::shared_ptr<platform::TerminalScreen> terminal_;
    std::vector<std::string> frames_;
    std::string creativeURL_;
};

TEST_F(AdClickTest, TheBannerClickedInTheWindowIsOneAdClickOpenedInTheDesktopsBrowser) {
    launchAndAcceptConsent();
    showInDesktopWindow();
    bannerReady();
    auto banner = find(app::kBannerIdentifier);
    ASSERT_TRUE(banner);
    const auto centre = centreInWindow(*banner);
    ASSERT_TRUE(waitFor([&] { return desktop_->embeddedWidgets() >= 1; }));
    ASSERT_TRUE(webtest::clickOnDesktopWindow(centre.x, centre.y));
    expectOneBannerClick();
}

TEST_F(AdClickTest, TheBannersKeyAtTheTerminalIsOneAdClickOpenedInTheDesktopsBrowser) {
    launchAndAcceptConsent();
    showAtTerminal();
    bannerReady();
    ASSERT_TRUE(terminalShows("[0 →Local banner]")) << (frames_.empty() ? "nothing drawn" : frames_.back());
    EXPECT_TRUE(terminal_->handleKey('0'));
    expectOneBannerClick();
}

TEST_F(AdClickTest, TheInterstitialsLinkClickedInTheWindowIsOneAdClick) {
    launchAndAcceptConsent();
    ASSERT_TRUE(waitForLine("✅ Interstitial ad loaded successfully"));
    showInDesktopWindow();
    // The third tap on a row shows the interstitial once the menu's sheet has gone.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(tap(app::kMenuButton));
        ASSERT_TRUE(tap("Choice 1"));
        if (i < 2) advance(1);
    }
    std::shared_ptr<platform::WKWebView> page;
    ASSERT_TRUE(waitFor([&] {
        auto presented = app_.window->rootViewController()->presentedViewController();
        page = presented && !presented->isBeingPresented() ? pageUnder(presented->view()) : nullptr;
        return page && answerOf(*page, "!!document.getElementById('landing')") == platform::Value(true);
    }));
    advance(1);
    const auto box = answerOf(*page, "const r = landing.getBoundingClientRect(); [r.left + r.width / 2, r.top + r.height / 2]");
    ASSERT_TRUE(box.asArray() && box.asArray()->size() == 2);
    const auto link = page->convertPointToView({box.asArray()->at(0).doubleValue(), box.asArray()->at(1).doubleValue()}, nullptr);
    const size_t openedBefore = opened().size();
    ASSERT_TRUE(webtest::clickOnDesktopWindow(link.x, link.y));
    ASSERT_TRUE(waitFor([&] { return opened().size() > openedBefore; }, 30)) << "nothing was opened";
    EXPECT_TRUE(opened().back().starts_with(base() + "/sink/ping/click?request_id=")) << opened().back();
    EXPECT_TRUE(waitFor([&] { return env_->server().requestCount("/sink/ping/interstitial-click") == 1; }, 30));
    EXPECT_EQ(env_->server().requestCount("/sink/ping/click"), 0u) << "the interstitial's page went to the landing page";
}

TEST_F(AdClickTest, WithClickProtectionTheCreativesOpenGoesThroughOnlyAfterAPersonsClick) {
    control("POST", "/adserver/control/answer",
            R"({"ad_unit": "zv-app-pub-0000000000000000/sonvale-banner", "answer": "banner_click_protection"})");
    launchAndAcceptConsent();
    showInDesktopWindow();
    ASSERT_TRUE(waitForLine("Banner ad loaded successfully"));
    auto page = bannerPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return answerOf(*page, "!!document.getElementById('creative')") == platform::Value(true); }));
    advance(1);
    const std::string landing = "/fixtures/creatives/landing-links.html";
    auto browserShown = [&] {
        auto presented = app_.window->rootViewController()->presentedViewController();
        return std::dynamic_pointer_cast<GADBrowserViewController>(presented) != nullptr;
    };

    // The creative's own open, with nobody's touch: blocked.
    answerOf(*page, "openLanding(); true");
    advance(3);
    EXPECT_FALSE(browserShown());
    EXPECT_EQ(env_->server().requestCount(landing), 0u);
    EXPECT_EQ(env_->server().requestCount("/sink/ping/ad-click"), 0u);

    // A person's click makes the creative open its landing page: the in-app browser shows it and
    // the click is recorded.
    auto banner = find(app::kBannerIdentifier);
    ASSERT_TRUE(banner);
    ASSERT_TRUE(waitFor([&] { return desktop_->embeddedWidgets() >= 1; }));
    const auto centre = centreInWindow(*banner);
    ASSERT_TRUE(webtest::clickOnDesktopWindow(centre.x, centre.y));
    ASSERT_TRUE(waitFor(browserShown, 30)) << "the open after the click was blocked";
    EXPECT_TRUE(waitFor([&] { return env_->server().requestCount(landing) >= 1; }, 30));
    EXPECT_TRUE(waitFor([&] { return env_->server().requestCount("/sink/ping/ad-click") == 1; }, 30));
    EXPECT_TRUE(opened().empty()) << opened()[0];
}

}  // namespace
}  // namespace apptest
