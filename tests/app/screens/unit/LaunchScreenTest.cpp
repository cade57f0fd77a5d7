// The launch overlay on its own, on the virtual clock: how the launch image grows, spins and
// fades, when the flag clears, and the background with and without its picture.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/screens/LaunchScreenConfig.h"
#include "app/screens/LaunchScreenView.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/declarative/HostingController.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/window/WindowCanvas.h"
#include "tests/app/screens/TurningLaunchImage.h"
#include "tests/platform/ui/UITestSupport.h"

namespace {

namespace ui = platform::declarative;
using platform::testing::UITest;

class LaunchScreenTest : public UITest {
protected:
    void TearDown() override {
        app::LaunchScreenConfig::shared().useBackgroundImage = true;
        window_.reset();
        host_.reset();
        UITest::TearDown();
        if (!bundle_.empty()) {
            platform::Bundle::setMainBundlePath("");
            std::filesystem::remove_all(bundle_);
        }
    }

    void show() {
        auto presented = std::make_shared<bool>(true);
        presented_ = presented;
        host_ = std::make_shared<ui::HostingController>(ui::ComponentView<app::LaunchScreenView>([this, presented](app::LaunchScreenView& v) {
            launch_ = &v;
            v.setIsPresented(ui::Binding<bool>([presented] { return *presented; }, [presented](bool b) { *presented = b; }));
        }));
        window_ = makeWindow(host_);
        pump();
    }

    // Views at and below `view` that `match` accepts.
    static void collect(const std::shared_ptr<platform::UIView>& view,
                        const std::function<bool(const platform::UIView&)>& match,
                        std::vector<std::shared_ptr<platform::UIView>>& out) {
        if (match(*view)) out.push_back(view);
        for (const auto& child : view->subviews()) collect(child, match, out);
    }
    std::vector<std::shared_ptr<platform::UIView>> viewsWhere(const std::function<bool(const platform::UIView&)>& match) {
        std::vector<std::shared_ptr<platform::UIView>> out;
        collect(window_, match, out);
        return out;
    }

    // The launch screen over its plain colour, with a launch image whose turn shows.
    void showTurningImage() {
        app::LaunchScreenConfig::shared().useBackgroundImage = false;
        bundle_ = std::filesystem::temp_directory_path() /
                  ("launch-bundle-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(bundle_);
        std::ofstream(bundle_ / "Info.plist") << "{}";
        const auto png = apptest::turningLaunchImagePNG();
        ASSERT_FALSE(png.empty());
        std::ofstream(bundle_ / "LaunchImage@2x.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        platform::Bundle::setMainBundlePath(bundle_.string());
        show();
    }
    // The hand of the launch image as the window draws it now (at 2 pixels a point).
    apptest::DrawnHand hand(int margin = 40) {
        constexpr double scale = 2;
        canvas_.invalidate();
        EXPECT_TRUE(canvas_.paint(*window_, scale));
        auto image = host_->viewWithIdentifier(app::kLaunchImageIdentifier);
        EXPECT_TRUE(image);
        if (!image || !canvas_.snapshot()) return {};
        const platform::CGPoint centre = image->superview()->convertPointToView(image->center(), nullptr);
        return apptest::drawnHand(*canvas_.snapshot(), scale, centre.x, centre.y, margin);
    }

    std::filesystem::path bundle_;
    platform::WindowCanvas canvas_;
    std::shared_ptr<bool> presented_;
    std::shared_ptr<ui::HostingController> host_;
    std::shared_ptr<platform::UIWindow> window_;
    app::LaunchScreenView* launch_ = nullptr;
};

TEST_F(LaunchScreenTest, TheImageGrowsSpinsThenFadesAndClearsTheFlag) {
    show();
    ASSERT_TRUE(launch_);
    // On appear: grown to 1.1 and spinning towards a full turn, still opaque.
    EXPECT_DOUBLE_EQ(launch_->scale(), 1.1);
    EXPECT_DOUBLE_EQ(launch_->rotation(), 360);
    EXPECT_DOUBLE_EQ(launch_->opacity(), 1.0);
    auto image = host_->viewWithIdentifier(app::kLaunchImageIdentifier);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bounds().size, platform::CGSizeMake(180, 180));

    advance(1.79);
    EXPECT_TRUE(*presented_);
    EXPECT_DOUBLE_EQ(launch_->opacity(), 1.0);

    advance(0.02);
    EXPECT_FALSE(*presented_);
    EXPECT_DOUBLE_EQ(launch_->scale(), 1.2);
    EXPECT_DOUBLE_EQ(launch_->opacity(), 0);
    EXPECT_DOUBLE_EQ(launch_->rotation(), 360);
    pump();
    const auto fade = host_->lastRenderAnimation();
    ASSERT_TRUE(fade);
    EXPECT_EQ(*fade, ui::Animation::easeOut(0.6));
    image = host_->viewWithIdentifier(app::kLaunchImageIdentifier);
    ASSERT_TRUE(image);
    EXPECT_DOUBLE_EQ(image->alpha(), 0);
}

// Growth to 1.1 over 0.7 s, ease-in-out, once; a full clockwise turn every 2.0 s, for ever. The
// hand reaches 90 points at scale 1: ease-in-out is a quarter of the way at 0.129 and three
// quarters at 0.871 of its change.
TEST_F(LaunchScreenTest, TheDrawnImageGrowsOnItsOwnCurveWhileItSpins) {
    showTurningImage();
    struct Frame {
        double at;  // seconds since the screen appeared
        double reach, degrees;
    };
    const Frame frames[] = {
        {0.0, 90.0, 0},          {0.175, 91.16, 31.5},  {0.35, 94.5, 63},  {0.525, 97.84, 94.5},
        {0.7, 99.0, 126},        {1.0, 99.0, 180},      {1.5, 99.0, 270},  {1.75, 99.0, 315},
    };
    double now = 0;
    for (const Frame& f : frames) {
        SCOPED_TRACE(testing::Message() << "at " << f.at << " s");
        advance(f.at - now);
        now = f.at;
        const auto drawn = hand();
        ASSERT_GT(drawn.pixels, 100);
        EXPECT_NEAR(drawn.reach, f.reach, 0.6);
        EXPECT_LT(apptest::angleBetween(drawn.degrees, f.degrees), 2.0) << "drawn at " << drawn.degrees << " degrees";
    }
}

// From 1.8 s the image grows from 1.1 to 1.2 as it fades, ease-out over 0.6 s (0.378 of the way
// at a quarter of the time, 0.685 at half), still turning: past 2.0 s it is on its second turn.
TEST_F(LaunchScreenTest, TheDrawnImageGrowsAsItFadesOut) {
    showTurningImage();
    advance(1.8);
    EXPECT_FALSE(*presented_);
    advance(0.15);
    auto drawn = hand();
    ASSERT_GT(drawn.pixels, 100);
    EXPECT_NEAR(drawn.reach, 102.4, 0.8);
    EXPECT_LT(apptest::angleBetween(drawn.degrees, 351), 2.0) << "drawn at " << drawn.degrees << " degrees";
    // Faded to 0.62 of itself: red over the launch colour, not red.
    canvas_.invalidate();
    ASSERT_TRUE(canvas_.paint(*window_, 1));
    auto image = host_->viewWithIdentifier(app::kLaunchImageIdentifier);
    ASSERT_TRUE(image);
    const platform::CGPoint centre = image->superview()->convertPointToView(image->center(), nullptr);
    const platform::CGPixel onHand = canvas_.snapshot()->pixel(size_t(centre.x + 60 * 0.988), size_t(centre.y - 60 * 0.156));
    EXPECT_NEAR(onHand.red, 0xa7 + (255 - 0xa7) * 0.622, 8);
    EXPECT_NEAR(onHand.green, 0xe2 * (1 - 0.622), 8);

    advance(0.15);
    drawn = hand(1);
    ASSERT_GT(drawn.pixels, 100);
    EXPECT_GT(drawn.reach, 104) << "grown on";
    EXPECT_LE(drawn.reach, 108.8);
    EXPECT_LT(apptest::angleBetween(drawn.degrees, 18), 2.0) << "on its second turn, drawn at " << drawn.degrees;
    advance(0.35);
    EXPECT_EQ(hand(1).pixels, 0) << "faded out";
}

TEST_F(LaunchScreenTest, WithoutTheBackgroundPictureTheColourFillsTheScreen) {
    const platform::UIColor launchColour{0xa7 / 255.0, 0xe2 / 255.0, 0xe5 / 255.0, 1};
    auto colourViews = [&] {
        return viewsWhere([&](const platform::UIView& v) {
            return v.backgroundColor() == std::optional<platform::UIColor>(launchColour);
        });
    };
    auto imageViews = [&] {
        return viewsWhere([](const platform::UIView& v) { return dynamic_cast<const platform::UIImageView*>(&v); });
    };

    show();
    EXPECT_TRUE(colourViews().empty());
    EXPECT_EQ(imageViews().size(), 2u) << "the background picture and the launch image";
    window_.reset();
    host_.reset();
    pump();

    app::LaunchScreenConfig::shared().useBackgroundImage = false;
    show();
    const auto colour = colourViews();
    ASSERT_EQ(colour.size(), 1u);
    EXPECT_EQ(colour[0]->convertRectToView(colour[0]->bounds(), nullptr), window_->bounds());
    EXPECT_EQ(imageViews().size(), 1u) << "only the launch image";
}

}  // namespace
