// The desktop window's own events, put into GTK's event dispatch as the display's would be: a
// click, a key and the window manager's close request.
#include <gtk/gtk.h>

#include <cmath>

#include "../UITestSupport.h"
#include "WindowTestSupport.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/window/DesktopWindow.h"

namespace platform::testing {
namespace {

// Feeds made-up GTK events to a desktop window that is really shown, and checks which touches,
// taps, keys and pixels result. SetUp starts the window, finds its GTK toplevel by title and waits
// until the drawing area is mapped, because events need that area's GDK window. click and dispatch
// then push events through GTK's main dispatch, and the tests pump before they look at touches or
// taps. The window's handlers write to the fixture, so TearDown drops the window first.
class DesktopWindowEventsTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window_ = makeWindow();
        desktop_ = DesktopWindow::make(window_, {.onClose = [this] { ++closes_; },
                                                 .onKey = [this](char key) { keys_ += key; }});
        ASSERT_TRUE(desktop_) << "no display: run under xvfb-run";
        desktop_->start();
        toplevel_ = findToplevel();
        ASSERT_TRUE(toplevel_);
        ASSERT_TRUE(pumpUntilDisplayed([&] { return gtk_widget_get_mapped(drawingArea()); }));
    }
    void TearDown() override {
        desktop_.reset();
        UITest::TearDown();
    }
    // The last visible window with the title wins, and null means none. The list is freed but not
    // the windows in it, which GTK owns.
    static GtkWidget* findToplevel() {
        GList* all = gtk_window_list_toplevels();
        GtkWidget* found = nullptr;
        for (GList* l = all; l; l = l->next)
            if (gtk_widget_get_visible(GTK_WIDGET(l->data)) && g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "Sonvale") == 0)
                found = GTK_WIDGET(l->data);
        g_list_free(all);
        return found;
    }
    // The picture is the overlay's main child, under the layer of embedded widgets.
    GtkWidget* drawingArea() const { return gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(toplevel_)))); }
    // Hands GTK an event of the display's pointer or keyboard on `widget`'s window.
    static void dispatch(GdkEvent* event, GtkWidget* widget, bool keyboard) {
        GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
        // gdk_event_free releases the event's window, so the event must be given a reference of
        // its own.
        reinterpret_cast<GdkEventAny*>(event)->window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
        gdk_event_set_device(event, keyboard ? gdk_seat_get_keyboard(seat) : gdk_seat_get_pointer(seat));
        // Delivered before this returns, so the event can be freed straight after.
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    static void click(GtkWidget* widget, double x, double y, GdkEventType type, guint state = 0) {
        GdkEvent* event = gdk_event_new(type);
        event->button.x = x;
        event->button.y = y;
        event->button.button = 1;
        // GTK's state tells what was held just before the event, which is why the releases in the
        // Control test carry the button 1 mask and the presses do not.
        event->button.state = state;
        event->button.time = GDK_CURRENT_TIME;
        dispatch(event, widget, false);
    }

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<DesktopWindow> desktop_;
    GtkWidget* toplevel_ = nullptr;
    int closes_ = 0;
    std::string keys_;
};

// Counts the touches of each event it sees begin, and those still down when they end.
class TouchCounter : public UIGestureRecognizer {
public:
    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override {
        UIGestureRecognizer::touchesBegan(touches, event);
        // One entry per event: two fingers down together give {2}, one after the other {1, 1}. The
        // ended count is a plain sum and does not tell these apart.
        began.push_back(touches.size());
    }
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override {
        UIGestureRecognizer::touchesEnded(touches, event);
        ended += touches.size();
    }
    std::vector<size_t> began;
    size_t ended = 0;
};

TEST_F(DesktopWindowEventsTest, APressWithControlPutsTwoFingersDownTogether) {
    auto view = UIView::make<UIView>(CGRect{{100, 100}, {200, 100}});
    auto counter = std::make_shared<TouchCounter>();
    view->addGestureRecognizer(counter);
    window_->rootViewController()->view()->addSubview(view);
    pump();
    click(drawingArea(), 150, 150, GDK_BUTTON_PRESS, GDK_CONTROL_MASK);
    click(drawingArea(), 150, 150, GDK_BUTTON_RELEASE, GDK_CONTROL_MASK | GDK_BUTTON1_MASK);
    pump();
    EXPECT_EQ(counter->began, std::vector<size_t>{2});
    EXPECT_EQ(counter->ended, 2u);
    // Without Control the pointer is one finger.
    click(drawingArea(), 150, 150, GDK_BUTTON_PRESS);
    click(drawingArea(), 150, 150, GDK_BUTTON_RELEASE, GDK_BUTTON1_MASK);
    pump();
    // The counts carry over from the first press, so ended goes from 2 to 2 + 1 = 3.
    EXPECT_EQ(counter->began, (std::vector<size_t>{2, 1}));
    EXPECT_EQ(counter->ended, 3u);
}

// The button spans 100 to 180 across and 100 to 140 down, so (140, 120) is its middle, and the
// release at (300, 300) is well outside.
TEST_F(DesktopWindowEventsTest, AClickOnTheScreenTapsTheButtonUnderIt) {
    auto button = UIView::make<UIButton>(UIButtonType::System, CGRect{{100, 100}, {80, 40}});
    int taps = 0;
    button->addAction(UIControlEventTouchUpInside, [&taps](UIControl&) { ++taps; });
    window_->rootViewController()->view()->addSubview(button);
    pump();
    click(drawingArea(), 140, 120, GDK_BUTTON_PRESS);
    click(drawingArea(), 140, 120, GDK_BUTTON_RELEASE);
    pump();
    EXPECT_EQ(taps, 1);
    // Pressed on the button, let go beside it.
    click(drawingArea(), 140, 120, GDK_BUTTON_PRESS);
    click(drawingArea(), 300, 300, GDK_BUTTON_RELEASE);
    pump();
    EXPECT_EQ(taps, 1);
}

// What a frame painted, read back from the display: the window's pixels as the X server has them.
TEST_F(DesktopWindowEventsTest, FramesShowOnTheDisplay) {
    auto view = UIView::make(CGRect{{10, 10}, {50, 50}});
    window_->rootViewController()->view()->addSubview(view);
    auto shownAt = [&](int x, int y) {
        GdkPixbuf* pixel = gdk_pixbuf_get_from_window(gtk_widget_get_window(toplevel_), x, y, 1, 1);
        if (!pixel) return CGPixel{};
        const guchar* p = gdk_pixbuf_get_pixels(pixel);
        // Copied out before the unref, as p points into the pixbuf's own memory. The alpha is
        // filled in, since only three channels are read.
        const CGPixel shown{p[0], p[1], p[2], 255};
        g_object_unref(pixel);
        return shown;
    };
    struct Step {
        const char* what;
        CGRect frame;
        UIColor colour;
        CGSize windowSize;  // none: as it is
        CGPixel expected;
    };
    // The last step's middle, (460, 910), lies beyond the 390 by 844 the window starts with, so it
    // shows only if the added area is painted too.
    const Step steps[] = {
        {"red", {{10, 10}, {50, 50}}, UIColor::colorWithRGBA(1, 0, 0), {}, {255, 0, 0, 255}},
        {"blue", {{10, 10}, {50, 50}}, UIColor::colorWithRGBA(0, 0, 1), {}, {0, 0, 255, 255}},
        {"green past the old size", {{450, 900}, {20, 20}}, UIColor::colorWithRGBA(0, 1, 0), {500, 1000}, {0, 255, 0, 255}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.windowSize.width > 0) {
            desktop_->requestSize(step.windowSize);
            // requestSize only asks; the bounds follow once the display has answered, so they are
            // waited for.
            ASSERT_TRUE(pumpUntilDisplayed([&] {
                return std::abs(window_->bounds().size.width - step.windowSize.width) < 0.5;
            }));
        }
        view->setFrame(step.frame);
        view->setBackgroundColor(step.colour);
        pump();
        // Moves the virtual clock far enough for a frame to be due. The display then shows it in
        // its own time, so the pixel is polled.
        advance(0.05);
        const int x = int(CGRectGetMidX(step.frame)), y = int(CGRectGetMidY(step.frame));
        EXPECT_TRUE(pumpUntilDisplayed([&] { return shownAt(x, y) == step.expected; }))
            << "shown " << int(shownAt(x, y).red) << "," << int(shownAt(x, y).green) << "," << int(shownAt(x, y).blue);
    }
}

TEST_F(DesktopWindowEventsTest, KeysAndTheCloseRequestReachTheirHandlers) {
    GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
    key->key.keyval = GDK_KEY_p;
    dispatch(key, toplevel_, true);
    // Checked without a pump, as dispatch delivers the key before it returns.
    EXPECT_EQ(keys_, "p");

    gtk_window_close(GTK_WINDOW(toplevel_));
    // gtk_window_close sends its delete event later from the main loop, so the count is waited
    // for.
    EXPECT_TRUE(pumpUntilDisplayed([&] { return closes_ == 1; }));
    // The window stays until its owner stops it.
    EXPECT_TRUE(gtk_widget_get_visible(toplevel_));
}

}  // namespace
}  // namespace platform::testing
