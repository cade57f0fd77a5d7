// Web views in the desktop window: the engine's own widget placed over the window's picture at
// the view's frame, moved, clipped and hidden with it, taking the mouse and keys itself, and back
// offscreen when the view leaves the window. Pixels are read from the display (Xvfb).
#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <array>

#include "DisplayInput.h"
#include "WebTestSupport.h"
#include "platform/core/Clock.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/window/DesktopWindow.h"
#include "platform/web/WKWebView.h"

namespace {

using namespace platform;
using webtest::evaluate;
using webtest::loadAndWait;
using webtest::RecordingNavigationDelegate;
using webtest::waitFor;

using RGB = std::array<int, 3>;
constexpr RGB kPageColour{200, 40, 120};
constexpr RGB kWindowColour{20, 160, 60};
constexpr RGB kContainerColour{30, 60, 200};

// The page fills its viewport with one colour, counts clicks and has a field for keys.
const char* kPage = R"html(<!doctype html><html><body style="margin:0;background:rgb(200,40,120)">
<input id="field" style="position:absolute;left:0;top:0;width:100px;height:30px;border:0;background:rgb(200,40,120)">
<script>window.clicks = 0; document.addEventListener('click', () => ++window.clicks);
window.log = []; for (const t of ['mousedown', 'mouseup', 'pointerdown', 'pointerup']) document.addEventListener(t, () => log.push(t));</script>
</body></html>)html";

UIColor colour(RGB c) { return UIColor::colorWithRGBA(c[0] / 255.0, c[1] / 255.0, c[2] / 255.0); }

class WebViewInDesktopWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_shared<UIWindow>(CGRectMake(0, 0, 400, 600));
        window_->setBackgroundColor(colour(kWindowColour));
        window_->setHidden(false);
        webView_ = WKWebView::make(CGRectMake(50, 100, 200, 150));
        webView_->setNavigationDelegate(delegate_);
        ASSERT_TRUE(loadAndWait(*webView_, *delegate_, kPage));
        desktop_ = DesktopWindow::make(window_, {.onKey = [this](char key) { keys_ += key; }});
        ASSERT_TRUE(desktop_) << "no display: run under xvfb-run";
        desktop_->start();
    }
    void TearDown() override {
        desktop_.reset();
        webView_.reset();
    }

    // The display's colour at a window point, after the window painted what changed.
    RGB shown(CGPoint point) {
        desktop_->redraw();
        auto shot = desktop_->screenshot();
        if (!shot) return {-1, -1, -1};
        const double scale = desktop_->scale();
        const size_t x = size_t(point.x * scale), y = size_t(point.y * scale);
        if (x >= shot->width() || y >= shot->height()) return {-1, -1, -1};
        const uint8_t* p = &shot->rgba()[(y * shot->width() + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // A page is painted by its own web process: on a loaded machine its first frame can take
    // longer than the other waits here. What is compared is the window drawn into a picture of
    // its own, so windows of other programs on the same display cannot hide it.
    ::testing::AssertionResult shows(CGPoint point, RGB expected) {
        RGB last{};
        if (waitFor([&] { return (last = shown(point)) == expected; }, 30)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the window shows " << last[0] << "," << last[1] << "," << last[2];
    }
    // Whether the window comes to hold `count` embedded widgets, frame after frame.
    bool widgetsBecome(size_t count) {
        return waitFor([&] {
            desktop_->redraw();
            return desktop_->embeddedWidgets() == count;
        });
    }
    // The page's answer, or null when it gives none.
    Value answer(const std::string& script) {
        auto result = evaluate(*webView_, script);
        return result.ok() ? result.value() : Value();
    }
    std::string visibility() {
        auto state = evaluate(*webView_, "document.visibilityState");
        return state.ok() && state.value().isString() ? *state.value().asString() : "?";
    }
    GdkWindow* displayWindow() const {
        GdkWindow* found = nullptr;
        GList* all = gdk_screen_get_toplevel_windows(gdk_screen_get_default());
        for (GList* l = all; l; l = l->next)
            if (gdk_window_is_visible(GDK_WINDOW(l->data)) && gdk_window_get_width(GDK_WINDOW(l->data)) == 400)
                found = GDK_WINDOW(l->data);
        g_list_free(all);
        return found;
    }
    // The display's own colour at a window point, read back from the X server once the window
    // painted what changed.
    RGB onDisplay(CGPoint point) {
        desktop_->redraw();
        GdkWindow* shownWindow = displayWindow();
        GdkPixbuf* pixel = shownWindow ? gdk_pixbuf_get_from_window(shownWindow, int(point.x), int(point.y), 1, 1) : nullptr;
        if (!pixel) return {-1, -1, -1};
        const guchar* p = gdk_pixbuf_get_pixels(pixel);
        const RGB colour{p[0], p[1], p[2]};
        g_object_unref(pixel);
        return colour;
    }
    ::testing::AssertionResult showsOnDisplay(CGPoint point, RGB expected) {
        RGB last{};
        if (waitFor([&] { return (last = onDisplay(point)) == expected; }, 10)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the display shows " << last[0] << "," << last[1] << "," << last[2];
    }
    // A disc filling `frame` (in the container colour) that counts its taps.
    std::shared_ptr<UIButton> addRoundButton(CGRect frame, UIView& parent) {
        auto button = UIView::make<UIButton>(UIButtonType::System, frame);
        button->setBackgroundColor(colour(kContainerColour));
        button->layer()->setCornerRadius(frame.size.width / 2);
        button->addAction(UIControlEventTouchUpInside, [this](UIControl&) { ++taps_; });
        parent.addSubview(button);
        return button;
    }
    void click(CGPoint point) {
        GdkWindow* shownWindow = displayWindow();
        ASSERT_TRUE(shownWindow);
        webtest::clickOnWindow(shownWindow, int(point.x), int(point.y));
    }

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<WKWebView> webView_;
    std::shared_ptr<RecordingNavigationDelegate> delegate_ = std::make_shared<RecordingNavigationDelegate>();
    std::shared_ptr<DesktopWindow> desktop_;
    std::string keys_;
    int taps_ = 0;
};

TEST_F(WebViewInDesktopWindowTest, ThePageIsDrawnByTheEngineAtItsViewsFrameAndFollowsIt) {
    window_->addSubview(webView_);
    ASSERT_TRUE(shows({150, 175}, kPageColour));
    EXPECT_EQ(desktop_->embeddedWidgets(), 1u);
    struct Probe {
        CGPoint point;
        RGB expected;
    };
    const Probe before[] = {{{51, 101}, kPageColour}, {{249, 249}, kPageColour}, {{45, 175}, kWindowColour},
                            {{255, 175}, kWindowColour}, {{150, 95}, kWindowColour}, {{150, 255}, kWindowColour}};
    for (const auto& probe : before) EXPECT_EQ(shown(probe.point), probe.expected) << probe.point.x << "," << probe.point.y;
    EXPECT_EQ(visibility(), "visible");
    // A snapshot of the view holds the page the window shows.
    auto snapshot = webView_->snapshotViewAfterScreenUpdates(false);
    ASSERT_TRUE(snapshot && snapshot->layer()->contents());
    const auto& picture = *snapshot->layer()->contents();
    const CGPixel centre = picture.pixel(picture.width() / 2, picture.height() / 2);
    EXPECT_EQ((RGB{centre.red, centre.green, centre.blue}), kPageColour);

    webView_->setFrame(CGRectMake(150, 350, 100, 80));
    ASSERT_TRUE(shows({200, 390}, kPageColour));
    EXPECT_EQ(shown({150, 175}), kWindowColour);
    EXPECT_EQ(shown({255, 390}), kWindowColour);
    auto size = evaluate(*webView_, "[innerWidth, innerHeight]");
    ASSERT_TRUE(size.ok());
    EXPECT_EQ(size.value(), Value::array({Value(100), Value(80)}));
}

TEST_F(WebViewInDesktopWindowTest, AnAncestorClipsThePageAndHidesItWithItself) {
    auto container = UIView::make(CGRectMake(0, 0, 200, 200));
    container->setBackgroundColor(colour(kContainerColour));
    container->setClipsToBounds(true);
    window_->addSubview(container);
    webView_->setFrame(CGRectMake(100, 100, 200, 200));
    container->addSubview(webView_);
    ASSERT_TRUE(shows({150, 150}, kPageColour));
    EXPECT_EQ(shown({50, 50}), kContainerColour);
    EXPECT_EQ(shown({250, 250}), kWindowColour);
    EXPECT_EQ(shown({250, 150}), kWindowColour);

    container->setHidden(true);
    ASSERT_TRUE(shows({150, 150}, kWindowColour));
    ASSERT_TRUE(waitFor([&] { return visibility() == "hidden"; }, 10));
    container->setHidden(false);
    ASSERT_TRUE(shows({150, 150}, kPageColour));
    ASSERT_TRUE(waitFor([&] { return visibility() == "visible"; }, 10));
}

TEST_F(WebViewInDesktopWindowTest, AHiddenViewsPageIsHiddenAtOnce) {
    window_->addSubview(webView_);
    ASSERT_TRUE(shows({150, 175}, kPageColour));
    webView_->setHidden(true);
    ASSERT_TRUE(waitFor([&] { return visibility() == "hidden"; }, 10));
    EXPECT_TRUE(shows({150, 175}, kWindowColour));
    webView_->setHidden(false);
    ASSERT_TRUE(waitFor([&] { return visibility() == "visible"; }, 10));
    EXPECT_TRUE(shows({150, 175}, kPageColour));
}

TEST_F(WebViewInDesktopWindowTest, OutOfTheWindowThePageGoesBackOffscreenAndKeepsRunning) {
    window_->addSubview(webView_);
    ASSERT_TRUE(shows({150, 175}, kPageColour));
    webView_->removeFromSuperview();
    ASSERT_TRUE(shows({150, 175}, kWindowColour));
    // The page leaves the window at once; the window forgets its place at its next frame, and the
    // page's process learns that it is hidden a moment later.
    EXPECT_TRUE(widgetsBecome(0));
    EXPECT_TRUE(waitFor([&] { return visibility() == "hidden"; }, 10));
    auto size = evaluate(*webView_, "[innerWidth, innerHeight]");
    ASSERT_TRUE(size.ok());
    EXPECT_EQ(size.value(), Value::array({Value(200), Value(150)}));

    window_->addSubview(webView_);
    ASSERT_TRUE(shows({150, 175}, kPageColour));
    EXPECT_TRUE(waitFor([&] { return visibility() == "visible"; }, 10));
    // Stopping the window gives the page back; the view is still in its UIWindow.
    desktop_->stop();
    EXPECT_EQ(desktop_->embeddedWidgets(), 0u);
    EXPECT_EQ(evaluate(*webView_, "1 + 1").value(), Value(2));
}

TEST_F(WebViewInDesktopWindowTest, AWebViewReleasedInTheWindowLeavesIt) {
    window_->addSubview(webView_);
    ASSERT_TRUE(shows({150, 175}, kPageColour));
    webView_->removeFromSuperview();
    webView_.reset();
    ASSERT_TRUE(shows({150, 175}, kWindowColour));
    EXPECT_TRUE(widgetsBecome(0));
}

TEST_F(WebViewInDesktopWindowTest, ThePageTakesClicksAndKeysItselfAndTheRestOfTheWindowGoesThroughHitTesting) {
    window_->addSubview(webView_);
    auto button = UIView::make<UIButton>(UIButtonType::System, CGRectMake(280, 400, 80, 40));
    button->addAction(UIControlEventTouchUpInside, [this](UIControl&) { ++taps_; });
    window_->addSubview(button);
    ASSERT_TRUE(shows({150, 175}, kPageColour));

    click({150, 200});
    ASSERT_TRUE(waitFor([&] { return answer("window.clicks") == Value(1); }, 10));
    EXPECT_EQ(answer("log.join()"), Value("pointerdown,mousedown,pointerup,mouseup"));
    EXPECT_EQ(taps_, 0);
    click({320, 420});
    ASSERT_TRUE(waitFor([&] { return taps_ == 1; }, 10));
    EXPECT_EQ(answer("window.clicks"), Value(1));

    // Keys go to the page's field once it has the focus, and to the screen again after a press on it.
    click({80, 110});
    ASSERT_TRUE(waitFor([&] { return answer("document.activeElement.id") == Value("field"); }, 10));
    webtest::typeOnDisplay(GDK_KEY_a);
    ASSERT_TRUE(waitFor([&] { return answer("field.value") == Value("a"); }, 10));
    EXPECT_EQ(keys_, "");
    click({20, 20});
    webtest::typeOnDisplay(GDK_KEY_q);
    ASSERT_TRUE(waitFor([&] { return keys_ == "q"; }, 10));
    EXPECT_EQ(answer("field.value"), Value("a"));
}

// A person's press on a page is a touch on its web view: the recognizers of the web view and of
// every ancestor are offered it, innermost first, and the page still gets its click.
TEST_F(WebViewInDesktopWindowTest, AClickOnThePageIsOfferedToTheRecognizersOfItsViewAndItsAncestors) {
    auto container = UIView::make(CGRectMake(20, 40, 300, 400));
    window_->addSubview(container);
    webView_->setFrame(CGRectMake(30, 60, 200, 150));  // at (50, 100) in the window, as before
    container->addSubview(webView_);
    auto pageWatcher = webtest::watchTouches(*webView_);
    auto containerWatcher = webtest::watchTouches(*container);
    ASSERT_TRUE(shows({150, 175}, kPageColour));

    click({150, 200});
    ASSERT_TRUE(waitFor([&] { return answer("window.clicks") == Value(1); }, 10));
    EXPECT_EQ(answer("log.join()"), Value("pointerdown,mousedown,pointerup,mouseup"));
    ASSERT_EQ(pageWatcher->offered.size(), 1u);
    ASSERT_EQ(containerWatcher->offered.size(), 1u);
    EXPECT_EQ(pageWatcher->offered[0].x, 150);
    EXPECT_EQ(pageWatcher->offered[0].y, 200);

    // Beside the page, inside the container: only the container's recognizer is offered it.
    click({280, 300});
    ASSERT_TRUE(waitFor([&] { return containerWatcher->offered.size() == 2; }, 10));
    EXPECT_EQ(pageWatcher->offered.size(), 1u);
    EXPECT_EQ(answer("window.clicks"), Value(1));
}

// A recognizer that wins a press on the page (a long press) cancels the page's touch: the page
// saw the press, but the link under it is not followed when the button comes up.
TEST_F(WebViewInDesktopWindowTest, APressThatARecognizerTakesFollowsNoLinkOnThePage) {
    window_->addSubview(webView_);
    int recognized = 0;
    auto hold = std::make_shared<UILongPressGestureRecognizer>([&](UIGestureRecognizer& r) {
        if (r.state() == UIGestureRecognizerState::Began) ++recognized;
    });
    hold->setMinimumPressDuration(0.3);
    webView_->addGestureRecognizer(hold);
    ASSERT_TRUE(answer("document.body.insertAdjacentHTML('beforeend', '<a id=\"link\" href=\"https://example.test/landing\" "
                       "style=\"position:absolute;left:0;top:0;width:200px;height:150px\"></a>'); 1")
                    .isNumber());
    ASSERT_TRUE(shows({150, 175}, kPageColour));
    const size_t before = delegate_->decisions.size();

    desktop_->mouseDown({150, 200});
    ASSERT_TRUE(waitFor([&] { return recognized == 1; }, 10));
    desktop_->mouseUp({150, 200});
    // The page has handled the release by the time it answers.
    ASSERT_TRUE(waitFor([&] { return answer("log.join()") == Value("pointerdown,mousedown,pointerup,mouseup"); }, 10));
    for (size_t i = before; i < delegate_->decisions.size(); ++i)
        EXPECT_NE(delegate_->decisions[i].url, "https://example.test/landing");
}

TEST_F(WebViewInDesktopWindowTest, AViewAddedOverThePageShowsOverItAndTakesTheClicksThere) {
    // A round close button over the page's top-left corner, partly off it, as a full-screen ad
    // places one over its page in the same screen: a disc of radius 20 about (60, 110).
    auto screen = UIView::make(window_->bounds());
    window_->addSubview(screen);
    screen->addSubview(webView_);
    auto button = addRoundButton(CGRectMake(40, 90, 40, 40), *screen);
    ASSERT_TRUE(shows({150, 175}, kPageColour));
    ASSERT_TRUE(shows({60, 110}, kContainerColour));
    struct Probe {
        const char* what;
        CGPoint point;
        RGB expected;
    };
    const Probe probes[] = {{"the disc beside the page", {45, 110}, kContainerColour},
                            {"the disc's box beside the disc", {78, 128}, kPageColour},
                            {"the page beside the button", {90, 110}, kPageColour}};
    for (const auto& probe : probes) EXPECT_EQ(shown(probe.point), probe.expected) << probe.what;
    EXPECT_FALSE(desktop_->redraw()) << "a still window paints nothing";

    click({60, 110});
    ASSERT_TRUE(waitFor([&] { return taps_ == 1; }, 10));
    click({150, 200});
    ASSERT_TRUE(waitFor([&] { return answer("window.clicks") == Value(1); }, 10));
    EXPECT_EQ(taps_, 1);

    // Moved off the page, the button leaves all of it to the page again.
    button->setFrame(CGRectMake(300, 400, 40, 40));
    ASSERT_TRUE(shows({60, 110}, kPageColour));
    click({60, 110});
    ASSERT_TRUE(waitFor([&] { return answer("window.clicks") == Value(2); }, 10));
    EXPECT_EQ(taps_, 1);
}

// A label over an ad's page, as an ad's badge: shown over the page, while the page under it takes
// the clicks, as it takes the touches a label does not.
TEST_F(WebViewInDesktopWindowTest, AViewTakingNoTouchesOverThePageLetsItsClicksThrough) {
    window_->addSubview(webView_);
    auto badge = UIView::make(CGRectMake(100, 150, 60, 30));
    badge->setBackgroundColor(colour(kContainerColour));
    badge->setUserInteractionEnabled(false);
    window_->addSubview(badge);
    ASSERT_TRUE(showsOnDisplay({150, 200}, kPageColour));
    ASSERT_TRUE(showsOnDisplay({130, 165}, kContainerColour));
    click({130, 165});
    ASSERT_TRUE(waitFor([&] { return answer("window.clicks") == Value(1); }, 10));
}

// A view added to the web view itself lies over its page, as an inspector's close button in
// its page's corner: a disc of radius 20 about (80, 130), drawn over the page and taking the
// clicks there.
TEST_F(WebViewInDesktopWindowTest, AViewAddedToTheWebViewShowsOverItsPageAndTakesTheClicksThere) {
    window_->addSubview(webView_);
    addRoundButton(CGRectMake(10, 10, 40, 40), *webView_);
    ASSERT_TRUE(showsOnDisplay({150, 200}, kPageColour));
    EXPECT_TRUE(showsOnDisplay({80, 130}, kContainerColour));
    EXPECT_TRUE(showsOnDisplay({62, 112}, kPageColour)) << "the disc's box beside the disc";
    click({80, 130});
    ASSERT_TRUE(waitFor([&] { return taps_ == 1; }, 10));
    EXPECT_EQ(answer("window.clicks"), Value(0));
}

// A full-screen ad as the SDK shows it over the screen: a black view covering the window holds
// the ad's page (in a clear view of its own) and a round close button over the page's corner.
// An earlier page (hidden, as the consent form's once answered) lies under all of it.
TEST_F(WebViewInDesktopWindowTest, AroundARoundButtonOverAFullScreenPageThePageShowsAndTakesTheClicks) {
    auto earlier = WKWebView::make(CGRectMake(0, 0, 100, 100));
    earlier->setHidden(true);
    window_->addSubview(earlier);
    auto cover = UIView::make(window_->bounds());
    cover->setBackgroundColor(UIColor::black());
    window_->addSubview(cover);
    auto holder = UIView::make(CGRectMake(50, 100, 200, 150));
    cover->addSubview(holder);
    webView_->setFrame(holder->bounds());
    holder->addSubview(webView_);
    // The button's box is larger than its disc, as a close button's tap area is larger than its
    // picture.
    auto button = addRoundButton(CGRectMake(54, 104, 52, 52), *cover);
    button->setBackgroundColor(std::nullopt);
    auto disc = UIView::make(CGRectMake(6, 6, 40, 40));
    disc->setBackgroundColor(colour(kContainerColour));
    disc->layer()->setCornerRadius(20);
    disc->setUserInteractionEnabled(false);
    button->addSubview(disc);
    ASSERT_TRUE(showsOnDisplay({150, 200}, kPageColour));
    ASSERT_TRUE(showsOnDisplay({80, 130}, kContainerColour));
    // The disc's box's corners and the button's clear margin, over the page.
    for (const CGPoint corner : {CGPoint{61, 111}, CGPoint{98, 148}, CGPoint{56, 106}})
        EXPECT_TRUE(showsOnDisplay(corner, kPageColour));

    click({80, 130});
    ASSERT_TRUE(waitFor([&] { return taps_ == 1; }, 10));
    // The button's margin is still the button's, as to a finger.
    click({56, 106});
    ASSERT_TRUE(waitFor([&] { return taps_ == 2; }, 10));
    EXPECT_EQ(answer("window.clicks"), Value(0));
    click({120, 130});
    ASSERT_TRUE(waitFor([&] { return answer("window.clicks") == Value(1); }, 10));
    EXPECT_EQ(taps_, 2);
}

// A full-screen ad slides in over the screen with its page, its view taking no touches until it
// is in place, and out again the same way: meanwhile neither its page nor the button under it
// takes a click. Each phase ends with a click on a second target, which arrives after the first.
TEST_F(WebViewInDesktopWindowTest, NoClickReachesAPageOrTheViewsUnderItWhileAControllerComesOrGoes) {
    VirtualClock::Scope clock;
    auto screen = UIViewController::make();
    window_->setRootViewController(screen);
    addRoundButton(CGRectMake(300, 400, 40, 40), *screen->view());
    int otherTaps = 0;
    auto other = UIView::make<UIButton>(UIButtonType::System, CGRectMake(300, 500, 40, 40));
    other->addAction(UIControlEventTouchUpInside, [&](UIControl&) { ++otherTaps; });
    screen->view()->addSubview(other);
    auto ad = UIViewController::make();
    ad->setModalPresentationStyle(UIModalPresentationStyle::OverFullScreen);
    ad->view()->setFrame(window_->bounds());
    ad->view()->addSubview(webView_);
    ASSERT_TRUE(answer("window.at = []; document.addEventListener('click', e => at.push(e.clientX)); 1").isNumber());

    ad->view()->setUserInteractionEnabled(false);
    screen->presentViewController(ad, true, [&] { ad->view()->setUserInteractionEnabled(true); });
    ASSERT_TRUE(showsOnDisplay({150, 175}, kPageColour));
    click({320, 420});
    click({150, 200});
    clock->advance(kTransitionDuration);
    ASSERT_TRUE(waitFor([&] { return !ad->isBeingPresented() && ad->view()->isUserInteractionEnabled(); }, 10));
    click({100, 200});
    ASSERT_TRUE(waitFor([&] { return answer("at.length") == Value(1); }, 10));
    EXPECT_EQ(answer("at[0]"), Value(50)) << "only the click after the presentation reaches the page";
    EXPECT_EQ(taps_, 0);

    ad->view()->setUserInteractionEnabled(false);
    ad->dismissViewControllerAnimated(true);
    click({320, 420});
    click({150, 200});
    clock->advance(kTransitionDuration);
    ASSERT_TRUE(waitFor([&] { return ad->presentingViewController() == nullptr; }, 10));
    click({320, 520});
    ASSERT_TRUE(waitFor([&] { return otherTaps == 1; }, 10));
    EXPECT_EQ(taps_, 0);
    EXPECT_EQ(answer("at.length"), Value(1));
}

TEST_F(WebViewInDesktopWindowTest, ViewsPresentedOverThePageShowOverIt) {
    window_->addSubview(webView_);
    ASSERT_TRUE(shows({150, 175}, kPageColour));
    // A sheet over the page's lower part, from y 200: the page shows above it, and a click on
    // the sheet reaches its button.
    auto sheet = UIView::make(CGRectMake(0, 200, 400, 400));
    sheet->setBackgroundColor(colour(kContainerColour));
    auto button = UIView::make<UIButton>(UIButtonType::System, CGRectMake(100, 10, 100, 40));
    button->addAction(UIControlEventTouchUpInside, [this](UIControl&) { ++taps_; });
    sheet->addSubview(button);
    window_->addSubview(sheet);
    ASSERT_TRUE(shows({150, 225}, kContainerColour));
    EXPECT_EQ(shown({150, 195}), kPageColour);
    EXPECT_EQ(shown({150, 105}), kPageColour);
    click({150, 230});
    ASSERT_TRUE(waitFor([&] { return taps_ == 1; }, 10));
    EXPECT_EQ(answer("window.clicks"), Value(0));

    // An alert's dimming view over the whole window dims the page with the rest.
    auto dim = UIView::make(window_->bounds());
    dim->setBackgroundColor(UIColor::black().withAlphaComponent(0.2));
    window_->addSubview(dim);
    RGB dimmed{};
    ASSERT_TRUE(waitFor([&] { return (dimmed = shown({150, 150})) != kPageColour; }, 10));
    const RGB expected{160, 32, 96};  // the page's colour at 80 %
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(dimmed[i], expected[i], 2) << i;
    // The page under it takes no clicks: they go to the view drawn there.
    auto dimButton = UIView::make<UIButton>(UIButtonType::System, CGRectMake(50, 100, 200, 150));
    dimButton->addAction(UIControlEventTouchUpInside, [this](UIControl&) { taps_ += 10; });
    dim->addSubview(dimButton);
    click({150, 175});
    ASSERT_TRUE(waitFor([&] { return taps_ == 11; }, 10)) << "taps: " << taps_;
    EXPECT_EQ(answer("window.clicks"), Value(0));

    dim->removeFromSuperview();
    sheet->removeFromSuperview();
    ASSERT_TRUE(shows({150, 225}, kPageColour));
    click({150, 175});
    ASSERT_TRUE(waitFor([&] { return answer("window.clicks") == Value(1); }, 10));
}

TEST_F(WebViewInDesktopWindowTest, ASheetsTranslucentCardsAndTheirShadowsShowOverThePageAsBesideIt) {
    window_->addSubview(webView_);
    ASSERT_TRUE(shows({150, 175}, kPageColour));
    // A white sheet over the page's lower part, from y 200, with a card of 60 % white from x 20
    // (beside the page) to 320, y 210 to 230, whose tree casts its shadow 10 points lower.
    auto sheet = UIView::make(CGRectMake(0, 200, 400, 400));
    sheet->setBackgroundColor(UIColor::colorWithWhite(1));
    auto card = UIView::make(CGRectMake(20, 10, 300, 20));
    card->setBackgroundColor(UIColor::colorWithWhite(1, 0.6));
    card->layer()->setShadowFollowsTree(true);
    card->layer()->setShadowColor(CGColor{0, 0, 0, 1});
    card->layer()->setShadowOpacity(1);
    card->layer()->setShadowRadius(0);
    card->layer()->setShadowOffset(CGSizeMake(0, 10));
    sheet->addSubview(card);
    window_->addSubview(sheet);
    // The shadow has the card's alpha: 60 % black on the sheet; the card's 60 % white over it.
    const RGB cardOverShadow{194, 194, 194}, shadow{102, 102, 102};
    for (double x : {150.0, 30.0}) {
        SCOPED_TRACE(x == 150 ? "over the page" : "beside the page");
        EXPECT_TRUE(shows({x, 225}, cardOverShadow));
        EXPECT_TRUE(shows({x, 235}, shadow));
        EXPECT_TRUE(shows({x, 215}, RGB{255, 255, 255}));
    }
    EXPECT_EQ(shown({150, 195}), kPageColour);
}

TEST_F(WebViewInDesktopWindowTest, AClearPageShowsTheViewsBehindItsContent) {
    // A creative's page paints a band at its top and leaves the rest clear; a view placed under
    // its content (a video, say) shows through the clear part.
    const char* clearPage = R"html(<!doctype html><html><body style="margin:0;background:transparent">
<div style="height:40px;background:rgb(200,40,120)"></div></body></html>)html";
    ASSERT_TRUE(loadAndWait(*webView_, *delegate_, clearPage));
    webView_->setBackgroundColor(UIColor::colorWithRGBA(0, 0, 0, 0));
    auto behind = UIView::make(CGRectMake(20, 60, 100, 60));
    behind->setBackgroundColor(colour(kContainerColour));
    webView_->insertSubviewAtIndex(behind, 0);
    window_->addSubview(webView_);
    // Window points: the web view starts at (50, 100).
    ASSERT_TRUE(shows({150, 115}, kPageColour));
    EXPECT_TRUE(shows({120, 190}, kContainerColour));
    EXPECT_TRUE(shows({230, 230}, kWindowColour));
}

TEST_F(WebViewInDesktopWindowTest, ATranslucentPageDimsTheViewsUnderItOnce) {
    // A form's backdrop: the whole page is half-transparent black over the application.
    const char* backdrop = R"html(<!doctype html><html style="background:rgba(0,0,0,0.5)">
<body style="margin:0"></body></html>)html";
    ASSERT_TRUE(loadAndWait(*webView_, *delegate_, backdrop));
    webView_->setBackgroundColor(UIColor::colorWithRGBA(0, 0, 0, 0));
    webView_->setOpaque(false);
    auto under = UIView::make(CGRectMake(0, 0, 400, 300));
    under->setBackgroundColor(UIColor::colorWithRGBA(200 / 255.0, 100 / 255.0, 50 / 255.0));
    window_->addSubview(under);
    window_->addSubview(webView_);
    const RGB halfDimmed{100, 50, 25};
    auto near = [&](RGB a) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - halfDimmed[i]) > 2) return false;
        return true;
    };
    RGB last{};
    ASSERT_TRUE(waitFor([&] { return near(last = shown({150, 175})); }, 30))
        << "the window shows " << last[0] << "," << last[1] << "," << last[2];
    // Frames later it is dimmed no further, on the display as in a screenshot.
    ASSERT_TRUE(waitFor([&] { return near(last = onDisplay({150, 175})); }, 10))
        << "the display shows " << last[0] << "," << last[1] << "," << last[2];
    under->setBackgroundColor(UIColor::colorWithRGBA(200 / 255.0, 100 / 255.0, 52 / 255.0));
    ASSERT_TRUE(waitFor([&] { return (last = shown({150, 175}))[2] == 26; }, 10)) << last[2];
    EXPECT_TRUE(near(shown({150, 175})));
    EXPECT_TRUE(near(onDisplay({150, 175})));
    // Beside the page the view shows as it is.
    EXPECT_EQ(shown({30, 175}), (RGB{200, 100, 52}));
}

// A clear page entering the window is shown only where the window's next frame places it: shown
// offscreen first, its engine would blend the frame it draws in the window over the one it drew
// offscreen, and the page's half-transparent black would dim the views under it twice.
TEST_F(WebViewInDesktopWindowTest, AClearPageEnteringTheWindowIsShownThereOnlyAndDimsOnce) {
    const char* backdrop = R"html(<!doctype html><html style="background:rgba(0,0,0,0.5)">
<body style="margin:0"><script>window.frames = 0;
function drawTwice() { requestAnimationFrame(() => requestAnimationFrame(() => ++window.frames)); }</script></body></html>)html";
    ASSERT_TRUE(loadAndWait(*webView_, *delegate_, backdrop));
    webView_->setBackgroundColor(UIColor::colorWithRGBA(0, 0, 0, 0));
    // The window paints only when asked to from here on.
    desktop_->stop();
    VirtualClock::Scope clock;
    desktop_->start();
    auto under = UIView::make(CGRectMake(0, 0, 400, 300));
    under->setBackgroundColor(UIColor::colorWithRGBA(200 / 255.0, 100 / 255.0, 50 / 255.0));
    window_->addSubview(under);
    window_->addSubview(webView_);
    EXPECT_EQ(visibility(), "hidden") << "before the window's frame";
    ASSERT_TRUE(waitFor([&] {
        desktop_->redraw();
        return visibility() == "visible";
    }, 10));
    ASSERT_TRUE(answer("drawTwice(), 0").isNumber());
    ASSERT_TRUE(waitFor([&] {
        desktop_->redraw();
        return answer("window.frames") == Value(1);
    }, 10)) << "the page drew in the window";
    const RGB halfDimmed{100, 50, 25};
    RGB last{};
    EXPECT_TRUE(waitFor([&] {
        last = shown({150, 175});
        for (int i = 0; i < 3; ++i)
            if (std::abs(last[i] - halfDimmed[i]) > 2) return false;
        return true;
    }, 10)) << "the window shows " << last[0] << "," << last[1] << "," << last[2];

    // Stopped, the window gives the page back, shown offscreen.
    desktop_->stop();
    ASSERT_TRUE(waitFor([&] { return visibility() == "visible" && desktop_->embeddedWidgets() == 0; }, 10))
        << visibility();
}

}  // namespace
