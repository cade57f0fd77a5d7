// The desktop window on a virtual X display: when it paints, the mouse as touches, resizing
// into landscape, keys and closing.
#include <gtk/gtk.h>

#include "../UITestSupport.h"
#include "WindowTestSupport.h"
#include "platform/ui/animation/CAAnimation.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/window/DesktopWindow.h"

namespace platform::testing {
namespace {

// Drives a desktop window mostly through its own methods, and checks frames painted, touches,
// sizes and handlers. SetUp makes the window but does not start it, so a test can prepare views or
// connect signals first. Painting follows the virtual clock: the tests pump after a change and
// advance past a frame before they count frames or take a snapshot. Sizes and focus that the
// display itself grants are waited for instead. The handlers write to the fixture, so TearDown
// drops the window before the rest.
class DesktopWindowTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window_ = makeWindow();
        root_ = window_->rootViewController()->view();
        root_->setBackgroundColor(UIColor::colorWithWhite(1));
        desktop_ = DesktopWindow::make(window_, {.onClose = [this] { ++closes_; },
                                                 .onKey = [this](char key) { keys_ += key; },
                                                 .onResize = [this](CGSize size) { resizes_.push_back(size); }});
        ASSERT_TRUE(desktop_) << "no display: run under xvfb-run";
    }
    void TearDown() override {
        desktop_.reset();
        UITest::TearDown();
    }

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIView> root_;
    std::shared_ptr<DesktopWindow> desktop_;
    int closes_ = 0;
    std::string keys_;
    std::vector<CGSize> resizes_;
};

TEST_F(DesktopWindowTest, PaintsOnlyWhenSomethingChanges) {
    auto view = UIView::make(CGRect{{10, 10}, {50, 50}});
    view->setBackgroundColor(UIColor::colorWithRGBA(1, 0, 0));
    root_->addSubview(view);
    pump();
    desktop_->start();
    // start paints the first frame itself, with no advance.
    EXPECT_EQ(desktop_->framesPainted(), 1u);
    ASSERT_TRUE(desktop_->snapshot());
    EXPECT_EQ(desktop_->snapshot()->pixel(30, 30), (CGPixel{255, 0, 0, 255}));

    advance(1);
    EXPECT_EQ(desktop_->framesPainted(), 1u) << "nothing moved";

    view->setBackgroundColor(UIColor::colorWithRGBA(0, 0, 1));
    pump();
    // 0.05 s is longer than the 1/30 s between frames, so the change gets its frame, and with
    // nothing else changing it gets just one.
    advance(0.05);
    EXPECT_EQ(desktop_->framesPainted(), 2u);
    EXPECT_EQ(desktop_->snapshot()->pixel(30, 30), (CGPixel{0, 0, 255, 255}));

    // A half-second fade paints every frame it runs (30 a second), once more as it ends, and then
    // nothing.
    auto fade = CABasicAnimation::animationWithKeyPath("opacity");
    fade->setFromValue(0.0);
    fade->setToValue(1.0);
    fade->setDuration(0.5);
    view->layer()->addAnimation(fade, "fade");
    pump();
    advance(0.25);
    const size_t during = desktop_->framesPainted();
    // A quarter of a second at 30 a second is 7.5 frames, so 6 to 8 are allowed on top of the 2
    // before.
    EXPECT_GE(during, 2u + 6u);
    EXPECT_LE(during, 2u + 8u);
    const CGPixel halfway = desktop_->snapshot()->pixel(30, 30);
    // Blue at half opacity over white leaves red near 255 x 0.5 = 128; the bounds are wide around
    // that.
    EXPECT_GT(halfway.red, 60);
    EXPECT_LT(halfway.red, 200);
    // Steps of 0.05 s, 1 s in all, take the fade through its last 0.25 s and its closing frame.
    for (int i = 0; i < 20; ++i) advance(0.05);
    const size_t after = desktop_->framesPainted();
    EXPECT_EQ(desktop_->snapshot()->pixel(30, 30), (CGPixel{0, 0, 255, 255}));
    advance(1);
    EXPECT_EQ(desktop_->framesPainted(), after);
}

TEST_F(DesktopWindowTest, MousePressesBecomeTouchesThroughHitTesting) {
    auto button = UIView::make<UIButton>(UIButtonType::System, CGRect{{100, 100}, {80, 40}});
    int taps = 0;
    button->addAction(UIControlEventTouchUpInside, [&taps](UIControl&) { ++taps; });
    root_->addSubview(button);
    pump();
    desktop_->start();

    desktop_->mouseDown({140, 120});
    desktop_->mouseUp({140, 120});
    pump();
    EXPECT_EQ(taps, 1);

    // Dragged off the button before letting go: no tap.
    desktop_->mouseDown({140, 120});
    // (300, 400) is outside the button, which ends at 180 across and 140 down.
    desktop_->mouseDragged({300, 400});
    desktop_->mouseUp({300, 400});
    pump();
    EXPECT_EQ(taps, 1);

    // A press beside the button.
    desktop_->mouseDown({20, 20});
    desktop_->mouseUp({20, 20});
    pump();
    EXPECT_EQ(taps, 1);
}

TEST_F(DesktopWindowTest, AWiderThanTallSizeIsLandscape) {
    desktop_->start();
    desktop_->sizeChanged({844, 390});
    // Screen, window, device and scene must all agree as soon as sizeChanged returns; nothing is
    // pumped in between.
    EXPECT_EQ(UIScreen::mainScreen()->bounds().size.width, 844);
    EXPECT_EQ(UIScreen::mainScreen()->bounds().size.height, 390);
    EXPECT_EQ(window_->bounds().size.width, 844);
    EXPECT_EQ(window_->bounds().size.height, 390);
    EXPECT_EQ(UIDevice::currentDevice().orientation(), UIDeviceOrientation::LandscapeLeft);
    // UIKit names the two from opposite sides: a device turned left has its interface in landscape
    // right.
    EXPECT_EQ(scene_->interfaceOrientation(), UIInterfaceOrientation::LandscapeRight);
    ASSERT_EQ(resizes_.size(), 1u);
    EXPECT_EQ(resizes_[0].width, 844);
    // The picture follows with the next frame, one pixel for each point.
    advance(0.05);
    ASSERT_TRUE(desktop_->snapshot());
    EXPECT_EQ(desktop_->snapshot()->width(), 844u);
    EXPECT_EQ(desktop_->snapshot()->height(), 390u);

    desktop_->sizeChanged({500, 700});
    EXPECT_EQ(UIDevice::currentDevice().orientation(), UIDeviceOrientation::Portrait);
    EXPECT_EQ(scene_->interfaceOrientation(), UIInterfaceOrientation::Portrait);
    EXPECT_EQ(window_->bounds().size.width, 500);
    EXPECT_EQ(window_->bounds().size.height, 700);
    // The same size again changes nothing.
    desktop_->sizeChanged({500, 700});
    EXPECT_EQ(resizes_.size(), 2u);
}

TEST_F(DesktopWindowTest, TheDesktopGrantsARequestedSize) {
    desktop_->start();
    // The starting size is settled first, so a width of 600 can only come from the request.
    EXPECT_TRUE(pumpUntilDisplayed([&] { return window_->bounds().size.width == 390 && window_->bounds().size.height == 844; }));
    desktop_->requestSize({600, 400});
    EXPECT_TRUE(pumpUntilDisplayed([&] { return window_->bounds().size.width == 600; }));
    EXPECT_EQ(window_->bounds().size.height, 400);
    EXPECT_EQ(scene_->interfaceOrientation(), UIInterfaceOrientation::LandscapeRight);
}

TEST_F(DesktopWindowTest, KeysAndClosingGoToTheirHandlers) {
    desktop_->start();
    desktop_->keyPressed('p');
    desktop_->keyPressed('q');
    EXPECT_EQ(keys_, "pq");
    desktop_->closeRequested();
    EXPECT_EQ(closes_, 1);
}

TEST_F(DesktopWindowTest, TheWindowTakesTheKeyboardAsItShows) {
    // The display has no window manager: the keyboard would follow the pointer, which the
    // virtual display starts outside the window.
    GtkWidget* toplevel = nullptr;
    // Looked up before start, so visibility is not part of this search; the toplevel exists from
    // make on.
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
        if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "Sonvale") == 0) toplevel = GTK_WIDGET(l->data);
    g_list_free(all);
    ASSERT_TRUE(toplevel);
    int focused = 0;
    // Connected before start so that the first focus event is not missed. Returning FALSE lets
    // GTK's other handlers run.
    const gulong handler = g_signal_connect(toplevel, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        ++*static_cast<int*>(data);
        return FALSE;
    }), &focused);
    desktop_->start();
    EXPECT_TRUE(pumpUntilDisplayed([&] { return focused > 0; }));
    // The handler holds the address of a local, and the window lives on until TearDown.
    g_signal_handler_disconnect(toplevel, handler);
}

TEST_F(DesktopWindowTest, AStoppedWindowPaintsNothing) {
    desktop_->start();
    desktop_->stop();
    // Counted after stop, so the frame that start painted is already included and only later ones
    // would show.
    const size_t painted = desktop_->framesPainted();
    root_->setBackgroundColor(UIColor::colorWithWhite(0));
    pump();
    advance(1);
    EXPECT_EQ(desktop_->framesPainted(), painted);
}

}  // namespace
}  // namespace platform::testing
