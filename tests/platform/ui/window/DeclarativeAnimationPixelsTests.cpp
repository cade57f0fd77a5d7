// What the window draws of declarative animations at chosen times of the virtual clock: each
// transaction with its own curve, duration and repetition; a rotation turning through its
// angle; a view that an animated change takes away fading out before it goes.
#include <cmath>
#include <vector>

#include "../UITestSupport.h"
#include "platform/ui/declarative/HostingController.h"
#include "platform/ui/declarative/State.h"
#include "platform/ui/window/WindowCanvas.h"

namespace platform::testing {
namespace {

namespace ui = platform::declarative;

// Hosts a small component in a window, changes its state with or without an animation, moves the
// virtual clock and reads pixels. Each component hands the test a pointer to itself, and through
// it the test sets the state. show must come first, since it builds the window and records the
// content's middle, from which the pixel readers measure. After a change the tests pump, then
// advance to move the animation on. These constants match solid areas, not blended edges.
const CGPixel kRed{255, 0, 0, 255};
const CGPixel kBlue{0, 0, 255, 255};
const CGPixel kWhite{255, 255, 255, 255};

// Searches depth first and gives null when no view has the id, which is how the tests see that a
// view is gone.
std::shared_ptr<UIView> inWindow(const std::shared_ptr<UIView>& view, const std::string& id) {
    if (view->accessibilityIdentifier() == id) return view;
    for (const auto& child : view->subviews())
        if (auto found = inWindow(child, id)) return found;
    return nullptr;
}

class DeclarativePixels : public UITest {
protected:
    void TearDown() override {
        window_.reset();
        host_.reset();
        UITest::TearDown();
    }
    // `content` (whose middle is marked "middle") on a white window.
    void show(ui::View content) {
        host_ = std::make_shared<ui::HostingController>(
            ui::ZStack({ui::ColorView(UIColor::white()).ignoresSafeArea(), content.accessibilityIdentifier("middle")}));
        window_ = makeWindow(host_);
        pump();
        // The middle is measured instead of taken from the window's size, because only the white
        // background ignores the safe area; the content may sit off the window's centre.
        const auto middle = host_->frameOfIdentifier("middle");
        ASSERT_TRUE(middle);
        centre_ = {CGRectGetMidX(*middle), CGRectGetMidY(*middle)};
    }
    std::shared_ptr<const CGImage> paint() {
        // Every reading paints anew at scale 1, where one point is one pixel, so offsets in points
        // can index the picture.
        canvas_.invalidate();
        EXPECT_TRUE(canvas_.paint(*window_, 1));
        return canvas_.snapshot();
    }
    CGPixel pixel(double dx, double dy) { return paint()->pixel(size_t(centre_.x + dx), size_t(centre_.y + dy)); }
    // Pixels of `colour` in the window's row `dy` points below its middle.
    int runOf(CGPixel colour, double dy) {
        auto picture = paint();
        int n = 0;
        for (size_t x = 0; x < picture->width(); ++x)
            if (picture->pixel(x, size_t(centre_.y + dy)) == colour) ++n;
        return n;
    }

    std::shared_ptr<ui::HostingController> host_;
    std::shared_ptr<UIWindow> window_;
    WindowCanvas canvas_;
    CGPoint centre_{};
};

struct TwoBars : ui::Component {
    ui::State<double> red{this, 100}, blue{this, 100};
    ui::View body() override {
        // The stack is 10 + 20 + 10 = 40 tall, so the bars cover 20 to 10 points above the middle
        // and 10 to 20 below.
        return ui::VStack({ui::ColorView(UIColor::red_()).frame(red.get(), 10),
                           ui::ColorView(UIColor::colorWithRGBA(0, 0, 1)).frame(blue.get(), 10)},
                          ui::HorizontalAlignment::Center, 20);
    }
};

TEST_F(DeclarativePixels, EachTransactionOfOneTurnDrawsWithItsOwnAnimation) {
    TwoBars* bars = nullptr;
    show(ui::ComponentView<TwoBars>([&](TwoBars& b) { bars = &b; }));
    ASSERT_TRUE(bars);
    // The red bar lies 15 points above the middle, the blue one 15 below.
    EXPECT_EQ(runOf(kRed, -15), 100);
    ui::withAnimation(ui::Animation::easeInOut(1.0), [&] { bars->red.set(200); });
    ui::withAnimation(ui::Animation::linear(2.0).repeatForever(false), [&] { bars->blue.set(200); });
    pump();
    struct Frame {
        double at, red, blue;
    };
    // Ease-in-out is half way at half its time; the linear change repeats every 2 s.
    double now = 0;
    // Blue grows by 100 points in 2 s: 125 after 0.5 s, 150 after 1 s. At 2.5 s it is 0.5 s into
    // its second round, at 125 again; with reversal it would stand at 175.
    for (const Frame f : {Frame{0.5, 150, 125}, Frame{1.0, 200, 150}, Frame{2.5, 200, 125}}) {
        SCOPED_TRACE(::testing::Message() << "at " << f.at << " s");
        advance(f.at - now);
        now = f.at;
        EXPECT_NEAR(runOf(kRed, -15), f.red, 1);
        EXPECT_NEAR(runOf(kBlue, 15), f.blue, 1);
    }
}

struct Hand : ui::Component {
    ui::State<double> degrees{this, 0};
    ui::View body() override { return ui::ColorView(UIColor::red_()).frame(100, 10).rotationEffect(degrees.get()); }
};

TEST_F(DeclarativePixels, ARotationTurnsThroughItsAngle) {
    struct Case {
        const char* name;
        double to;
        ui::Animation animation;
        double at;
        // Points 40 from the middle, clockwise from the right, that the bar covers and does not.
        double covers, misses;
    };
    // Blending the matrices instead of the angle would fail here: half way to 90 degrees it
    // shrinks the bar to 0.71 of its length, so its end lies at 35 and misses the point at 40, and
    // a full turn would not move at all. At 3.5 s the last case is 1.5 s into its second round of
    // 2 s: 0.75 x 360 = 270.
    const Case cases[] = {
        {"a quarter turn half way: 45 degrees, not shrunk", 90, ui::Animation::linear(1), 0.5, 45, 0},
        {"a full turn a quarter of the way", 360, ui::Animation::linear(2).repeatForever(false), 0.5, 90, 0},
        {"a full turn half way", 360, ui::Animation::linear(2).repeatForever(false), 1.0, 0, 90},
        {"a full turn repeated, three quarters of the way", 360, ui::Animation::linear(2).repeatForever(false), 3.5, 270, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hand* hand = nullptr;
        show(ui::ComponentView<Hand>([&](Hand& h) { hand = &h; }));
        ASSERT_TRUE(hand);
        ui::withAnimation(c.animation, [&] { hand->degrees.set(c.to); });
        pump();
        advance(c.at);
        const double covers = c.covers * M_PI / 180, misses = c.misses * M_PI / 180;
        // y grows downwards, so 90 degrees is 40 below the middle and 270 is 40 above.
        EXPECT_EQ(pixel(40 * std::cos(covers), 40 * std::sin(covers)), kRed);
        EXPECT_EQ(pixel(40 * std::cos(misses), 40 * std::sin(misses)), kWhite);
        window_.reset();
        host_.reset();
        pump();
    }
}

struct Leaving : ui::Component {
    ui::State<bool> shown{this, true};
    ui::View body() override {
        // The white square stays, so the stack keeps its size and the recorded middle holds once
        // the red one is gone.
        std::vector<ui::View> items{ui::ColorView(UIColor::white()).frame(200, 200)};
        if (shown.get()) items.push_back(ui::ColorView(UIColor::red_()).frame(100, 100).accessibilityIdentifier("square"));
        return ui::ZStack(items);
    }
};

TEST_F(DeclarativePixels, AViewAnAnimatedChangeTakesAwayFadesOutThenGoes) {
    Leaving* screen = nullptr;
    show(ui::ComponentView<Leaving>([&](Leaving& l) { screen = &l; }));
    ASSERT_TRUE(screen);
    EXPECT_EQ(pixel(0, 0), kRed);
    ui::withAnimation(ui::Animation::linear(1), [&] { screen->shown.set(false); });
    pump();
    advance(0.5);
    // Half-opaque red over white keeps red at 255 and gives green and blue 255 x 0.5, about 128.
    const CGPixel half = pixel(0, 0);
    EXPECT_EQ(half.red, 255);
    EXPECT_NEAR(half.green, 128, 2);
    EXPECT_NEAR(half.blue, 128, 2);
    EXPECT_TRUE(inWindow(window_, "square"));
    advance(0.5);
    EXPECT_EQ(pixel(0, 0), kWhite);
    EXPECT_FALSE(inWindow(window_, "square"));

    // Without an animation it goes at once.
    screen->shown.set(true);
    pump();
    EXPECT_EQ(pixel(0, 0), kRed);
    screen->shown.set(false);
    pump();
    // Read with no advance after the change, so a square that was still fading would show here.
    EXPECT_EQ(pixel(0, 0), kWhite);
    EXPECT_FALSE(inWindow(window_, "square"));
}

}  // namespace
}  // namespace platform::testing
