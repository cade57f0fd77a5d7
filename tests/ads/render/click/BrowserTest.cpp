// The in-app browser: its navigation decisions, the chrome's buttons and its place among the
// presenters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ClickRecorder.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/render/browser/GADBrowserChrome.h"
#include "ads/render/browser/GADBrowserViewController.h"
#include "ads/render/web/GADWebViewController.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/ui/kit/UIActivityViewController.h"
#include "platform/ui/kit/UIAlertController.h"
#include "platform/web/WKUserContentController.h"
#include "platform/web/WKWebView.h"
#include "platform/ui/window/WindowCanvas.h"

namespace {

using namespace platform;
using clicktest::NotificationRecorder;
using clicktest::openedURLs;

// Drives the in-app browser through its navigation callbacks, its header and footer buttons, and
// its presentation over a window's root controller. Links it will not load itself are opened
// through UIApplication on a later turn, so tests pump before looking at opened URLs or clicks.
// Animated steps follow clock_, which has to be advanced before the pump that finishes them. The
// browser and both recorders share ad_, the object whose click and leave notifications are
// counted.
class Browser : public adstest::AdsUITest {
protected:
    void SetUp() override {
        AdsUITest::SetUp();
        // Accepts every URL, so an attempt to open one outside counts as successful.
        UIApplication::sharedApplication()->setURLHandler([](const std::string&) { return true; });
    }
    void TearDown() override {
        // The settings are shared by the whole process, so entries added by one test must not
        // reach the next.
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }
    // A browser presented over the window's root controller.
    std::shared_ptr<GADBrowserViewController> presentedBrowser(const std::shared_ptr<UIWindow>& window) {
        auto browser = GADBrowserViewController::make(ad_, 30);
        GADPresentWithPresenter(browser, window->rootViewController(), ad_, nullptr);
        // Moves past the presentation animation; without it the browser might not be fully
        // presented when the caller goes on.
        clock_->advance(1);
        pump();
        EXPECT_EQ(window->rootViewController()->presentedViewController(), browser);
        return browser;
    }
    // Asks for the decision directly, as if a link had been tapped, without loading anything. True
    // means the page may load the URL itself. The URL must parse, since the optional is
    // dereferenced unchecked.
    bool decide(const std::shared_ptr<GADBrowserViewController>& browser, const std::string& url) {
        return browser->webViewControllerShouldStartLoadWithRequest(*browser->webViewController(),
                                                                    URLRequest(*URL::fromString(url)),
                                                                    WKNavigationType::LinkActivated);
    }

    // Must stay above the two recorders, whose initialisers take it as the object to observe.
    std::shared_ptr<GADAdContent> ad_ = std::make_shared<GADAdContent>(GADEventContext::rootContext());
    NotificationRecorder leaves_{"com.zivire.mt.ad.application-leave.will", ad_};
    NotificationRecorder clicks_{"com.zivire.ad.click.did", ad_};
};

TEST_F(Browser, NavigationDecisions) {
    struct Case {
        const char* url;
        bool allowed;
        bool opensOutside;
    };
    // Web schemes and about:blank stay in the browser, while tel: and an app's own scheme go
    // outside. The last case shows that the scheme is matched without regard to case.
    const std::vector<Case> cases = {
        {"https://landing.example/next", true, false},
        {"http://landing.example/next", true, false},
        {"about:blank", true, false},
        {"tel:+15550100", false, true},
        {"myapp://item/7", false, true},
        {"HTTPS://landing.example/upper", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto browser = GADBrowserViewController::make(ad_, 30);
        // Clears what the previous case left in the application; the URL handler is installed
        // again afterwards.
        UIApplication::sharedApplication()->reset();
        UIApplication::sharedApplication()->setURLHandler([](const std::string&) { return true; });
        // The recorder lives through the whole loop, so each case compares the count with its own
        // starting point. Only links opened outside add a click.
        size_t clicksBefore = clicks_.count();
        EXPECT_EQ(decide(browser, c.url), c.allowed);
        pump();
        EXPECT_EQ(openedURLs(), c.opensOutside ? std::vector<std::string>{c.url} : std::vector<std::string>{});
        EXPECT_EQ(clicks_.count() - clicksBefore, c.opensOutside ? 1u : 0u);
    }
}

TEST_F(Browser, AnOutsideLinkRecordsAClickThatKeepsTheCallbackAndLeavesOnce) {
    auto browser = GADBrowserViewController::make(ad_, 30);
    EXPECT_FALSE(decide(browser, "tel:+15550100"));
    EXPECT_EQ(clicks_.count(), 0u);  // deferred to the next turn
    pump();
    ASSERT_EQ(clicks_.count(), 1u);
    // The timestamp varies from run to run, so it is left out; apart from it the click carries
    // nothing but the URL.
    EXPECT_EQ(clicks_.withoutTimestamp(0), (Value::Dictionary{{"url", "tel:+15550100"}}));
    EXPECT_EQ(leaves_.count(), 1u);
}

TEST_F(Browser, WithoutClickHandlingEveryLinkIsHandedToThePage) {
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"iab_handle_clicks", Value(false)}});
    auto browser = GADBrowserViewController::make(ad_, 30);
    // With iab_handle_clicks off, even a tel: link is allowed through to the page and is not
    // opened outside, the opposite of the default decision.
    EXPECT_TRUE(decide(browser, "tel:+15550100"));
    pump();
    EXPECT_TRUE(openedURLs().empty());
}

TEST_F(Browser, ANewWindowOpensOutside) {
    auto browser = GADBrowserViewController::make(ad_, 30);
    // An https link would stay in the browser as ordinary navigation; asking for a new window is
    // what sends it outside.
    browser->webViewControllerOpenNewTabWithRequest(*browser->webViewController(),
                                                    URLRequest(*URL::fromString("https://other.example/tab")));
    pump();
    EXPECT_EQ(openedURLs(), (std::vector<std::string>{"https://other.example/tab"}));
}

TEST_F(Browser, AReleasedAdOpensNothing) {
    auto browser = GADBrowserViewController::make(ad_, 30);
    decide(browser, "tel:+15550100");
    // The ad is released between the decision and the turn that carries it out, so the queued work
    // has to cope with its ad being gone.
    ad_.reset();
    pump();
    EXPECT_TRUE(openedURLs().empty());
}

TEST_F(Browser, ChromeLabelsAndStartingState) {
    auto browser = GADBrowserViewController::make(ad_, 24);
    // Called for its side effect: asking for the view loads it, before the header and footer are
    // read.
    browser->view();
    auto header = browser->headerView();
    auto footer = browser->footerView();
    EXPECT_EQ(header->doneButton()->title(), std::optional<std::string>("Done"));
    EXPECT_EQ(header->doneButton()->accessibilityLabel(), "Done");
    EXPECT_EQ(header->refreshButton()->accessibilityLabel(), "Refresh");
    EXPECT_EQ(header->stopButton()->accessibilityLabel(), "Stop Loading");
    EXPECT_EQ(header->progressView()->accessibilityLabel(), "Progress Bar");
    EXPECT_EQ(footer->backButton()->accessibilityLabel(), "Back");
    EXPECT_EQ(footer->forwardButton()->accessibilityLabel(), "Forward");
    EXPECT_EQ(footer->shareButton()->accessibilityLabel(), "Share");
    // Nothing has been loaded, so there is no history to move through in either direction.
    EXPECT_FALSE(footer->backButton()->isEnabled());
    EXPECT_FALSE(footer->forwardButton()->isEnabled());
    EXPECT_TRUE(footer->shareButton()->isEnabled());
    EXPECT_EQ(footer->backButton()->width(), 22);
    // Refresh and Stop share the one right-hand slot, and the load state decides which of them is
    // in it.
    EXPECT_EQ(header->navigationItem()->rightBarButtonItem(), header->refreshButton());
    header->setNavigationPageLoadState(true);
    EXPECT_EQ(header->navigationItem()->rightBarButtonItem(), header->stopButton());
    // The mask passed to make comes back unchanged; 24 differs from the 30 used in the other
    // tests, so a fixed value would be caught.
    EXPECT_EQ(browser->supportedInterfaceOrientations(), 24u);
    EXPECT_TRUE(browser->prefersStatusBarHidden());
}

TEST_F(Browser, ItsPresentationStyleAndZoomableViewportComeFromTheSettings) {
    // These entries must be in place before make, as the test changes nothing after the browser is
    // built. In UIKit 5 is the raw value of OverFullScreen.
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"browser_presentation_style", Value(5)}, {"wv_zoomable_viewport_script", Value("zoomable();")}});
    auto browser = GADBrowserViewController::make(ad_, 30);
    EXPECT_EQ(browser->modalPresentationStyle(), UIModalPresentationStyle::OverFullScreen);
    const auto& scripts = browser->webViewController()->webView()->configuration().userContentController()->userScripts();
    // Stops the test here, since back() on an empty list would be undefined.
    ASSERT_FALSE(scripts.empty());
    // The configured script is the last in the list, runs once the document has been parsed, and
    // stays out of subframes.
    EXPECT_EQ(scripts.back().source(), "zoomable();");
    EXPECT_EQ(scripts.back().injectionTime(), WKUserScriptInjectionTime::AtDocumentEnd);
    EXPECT_TRUE(scripts.back().isForMainFrameOnly());
}

TEST_F(Browser, DoneGivesBackTheScreenAndAnAlertKeepsItOnForeground) {
    auto window = makeWindow(makeScene());
    auto browser = presentedBrowser(window);
    EXPECT_TRUE(browser->shouldDismissOnApplicationEnteringForeground());
    auto alert = UIViewController::make<UIAlertController>("t", "m", UIAlertControllerStyle::Alert);
    // With an alert on top, returning to the foreground must not close the browser underneath it.
    browser->presentViewController(alert, false, nullptr);
    pump();
    EXPECT_FALSE(browser->shouldDismissOnApplicationEnteringForeground());
    // Called on the presenter, this closes the alert and leaves the browser itself on screen for
    // the Done step.
    browser->dismissViewControllerAnimated(false, nullptr);
    pump();

    browser->headerView()->doneButtonPressed();
    // Done closes the browser with an animation, so the clock has to move before the screen is
    // free again.
    clock_->advance(1);
    pump();
    EXPECT_FALSE(window->rootViewController()->presentedViewController());
}

namespace {

// Loads a small page as if it came from `url`; false when it did not load.
bool loadPage(const std::shared_ptr<GADBrowserViewController>& browser, const std::string& url) {
    // Has to be set before the load below; the fixture's teardown takes it back.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"allow_early_networking_before_init", Value(true)}});
    bool loaded = false;
    browser->webViewController()->loadHTMLString("<p>landing</p>", URL::fromString(url),
                                                 [&](std::optional<Error>) { loaded = true; });
    return adstest::waitUntil([&] { return loaded; }, 30);
}

}  // namespace

TEST_F(Browser, AnEndedPageProcessGivesBackTheScreen) {
    auto window = makeWindow(makeScene());
    auto browser = presentedBrowser(window);
    // The page is loaded first so that there is a live content process to end.
    ASSERT_TRUE(loadPage(browser, "https://landing.example/ended"));
    browser->webViewController()->webView()->terminateWebContentProcess();
    ASSERT_TRUE(adstest::waitUntil([&] {
        // The end of the process is reported at a moment the test cannot predict, and the
        // dismissal then needs simulated time. Advancing the clock at every poll covers both.
        clock_->advance(1);
        return !window->rootViewController()->presentedViewController();
    }));
}

TEST_F(Browser, TheProgressBarFillsAndEmptiesOnceThePageHasLoaded) {
    auto window = makeWindow(makeScene());
    auto browser = GADBrowserViewController::make(ad_, 30);
    GADPresentWithPresenter(browser, window->rootViewController(), ad_, nullptr);
    clock_->advance(1);
    pump();
    auto header = browser->headerView();
    EXPECT_EQ(header->progressBarValue(), 0.0f);
    ASSERT_TRUE(loadPage(browser, "https://landing.example/progress"));
    // This wait does not advance clock_, so the full bar can be observed before its closing
    // animation runs. The advance afterwards lets that animation finish and the bar return to 0.
    ASSERT_TRUE(adstest::waitUntil([&] { return header->progressBarValue() == 1.0f; })) << "full at the end";
    clock_->advance(1);
    pump();
    EXPECT_EQ(header->progressBarValue(), 0.0f) << "and empty once the bar's animation is over";
}

TEST_F(Browser, ShareOffersThePagesAddress) {
    auto window = makeWindow(makeScene());
    auto browser = GADBrowserViewController::make(ad_, 30);
    GADPresentWithPresenter(browser, window->rootViewController(), ad_, nullptr);
    clock_->advance(1);
    pump();
    // Looks up the presented controller afresh at each call and gives null when there is none or
    // it is of another kind, so it serves both to find the sheet and to confirm that it has gone.
    auto shareSheet = [&] { return std::dynamic_pointer_cast<UIActivityViewController>(browser->presentedViewController()); };

    browser->footerView()->shareButtonPressed();
    pump();
    ASSERT_TRUE(shareSheet());
    EXPECT_TRUE(shareSheet()->itemTexts().empty()) << "no page, nothing to share";
    // The first sheet has to be fully gone before the second one, or the later check could find
    // the old sheet.
    shareSheet()->close();
    clock_->advance(1);
    pump();
    ASSERT_FALSE(shareSheet());

    // The address has a query, which the shared text must keep.
    ASSERT_TRUE(loadPage(browser, "https://landing.example/share?item=7"));
    // Any landing page can be pinch-zoomed.
    std::optional<Value> viewport;
    // The answer arrives later through the callback. If the script yields no value, "no answer" is
    // stored instead, so the wait ends and the comparison fails with readable text rather than by
    // timing out.
    browser->webViewController()->asyncEvaluateJavaScriptFromString(
        "document.querySelector('meta[name=viewport]').content",
        [&](std::optional<Value> value, std::optional<Error>) { viewport = value.value_or(Value("no answer")); });
    ASSERT_TRUE(adstest::waitUntil([&] { return viewport.has_value(); }));
    EXPECT_EQ(viewport->stringValue(),
              "width=device-width,initial-scale=1.0,minimum-scale=0.25,maximum-scale=5.0,user-scalable=yes");
    browser->footerView()->shareButtonPressed();
    pump();
    ASSERT_TRUE(shareSheet());
    EXPECT_EQ(shareSheet()->itemTexts(), std::vector<std::string>{"https://landing.example/share?item=7"});
}

// As the window draws it: a white bar with Done written in the tint, whose progress line, 2.5
// points high in the tint, fills as far as the page has come; at the bottom the arrows greyed
// while there is nowhere to go, and Share in the tint.
TEST_F(Browser, ThePersonSeesTheWhiteBarItsProgressAndTheToolbar) {
    auto window = makeWindow(makeScene());
    auto browser = presentedBrowser(window);
    // Set without animation to one half, so the line's edge must fall in the middle of the window.
    browser->headerView()->setProgressBarToValue(0.5f, false, nullptr);
    clock_->advance(1);
    pump();
    WindowCanvas canvas;
    // At a scale of 1 a point is a pixel, so view coordinates can index the picture directly.
    ASSERT_TRUE(canvas.paint(*window, 1));
    const auto picture = canvas.snapshot();
    const double width = window->bounds().size.width;
    // Leaves some tolerance around the tint, because smoothed edges and blending shift the exact
    // values.
    auto isTint = [](CGPixel p) { return p.red < 20 && std::abs(p.green - 122) < 12 && p.blue > 240; };
    // Converting to a null view gives window coordinates, the ones the picture uses.
    auto frameOf = [](const std::shared_ptr<UIView>& view) { return view->convertRectToView(view->bounds(), nullptr); };

    const CGRect progress = frameOf(browser->headerView()->progressView());
    // The line's height, summed from how much of each row it covers.
    double covered = 0;
    for (double y = progress.origin.y - 4; y < progress.origin.y + progress.size.height + 4; ++y)
        covered += (255 - picture->pixel(10, size_t(y)).red) / 255.0;
    EXPECT_NEAR(covered, 2.5, 0.3);
    const size_t lineY = size_t(progress.origin.y + progress.size.height - 1);
    // Samples 2 pixels on either side of the middle: tint to the left, still white to the right.
    EXPECT_TRUE(isTint(picture->pixel(size_t(width * 0.5 - 2), lineY)));
    EXPECT_EQ(picture->pixel(size_t(width * 0.5 + 2), lineY), (CGPixel{255, 255, 255, 255})) << "half filled";
    EXPECT_EQ(picture->pixel(size_t(width * 0.5), size_t(progress.origin.y - 10)), (CGPixel{255, 255, 255, 255}))
        << "the bar is white";

    struct Case {
        const char* name;
        std::shared_ptr<UIBarButtonItem> item;
        bool tinted;
    };
    const auto footer = browser->footerView();
    for (const Case& c : {Case{"Done", browser->headerView()->doneButton(), true},
                          Case{"Back", footer->backButton(), false}, Case{"Forward", footer->forwardButton(), false},
                          Case{"Share", footer->shareButton(), true}}) {
        SCOPED_TRACE(c.name);
        const CGRect frame = frameOf(c.item->view());
        int tint = 0, grey = 0;
        // Counts tint and grey pixels over the item's whole frame, because the glyph's exact shape
        // and place are not known here.
        for (double y = frame.origin.y; y < frame.origin.y + frame.size.height; ++y)
            for (double x = frame.origin.x; x < frame.origin.x + frame.size.width; ++x) {
                const CGPixel p = picture->pixel(size_t(x), size_t(y));
                if (isTint(p)) ++tint;
                // Grey means that the three channels nearly agree and the pixel is darker than
                // 200, which leaves out the white bar. Tint cannot count as grey, as its blue is
                // far above its red.
                if (p.red < 200 && std::abs(p.red - p.blue) < 12 && std::abs(p.red - p.green) < 12) ++grey;
            }
        // The two checks exclude each other: an enabled item must show tint and no grey, a
        // disabled arrow grey and no tint.
        EXPECT_EQ(tint > 0, c.tinted) << tint;
        EXPECT_EQ(grey > 0, !c.tinted) << grey;
    }
}

}  // namespace
