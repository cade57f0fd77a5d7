// The launch overlay on its own, on the virtual clock: how the launch image grows, spins and
// fades, when the flag clears, and the background with and without its picture.
#include <functional>
#include <memory>

#include "app/screens/LaunchScreenConfig.h"
#include "app/screens/LaunchScreenView.h"
#include "platform/ui/declarative/HostingController.h"
#include "platform/ui/kit/UIImageView.h"
#include "tests/platform/ui/UITestSupport.h"

namespace {

namespace ui = platform::declarative;
using platform::testing::UITest;

class LaunchScreenTest : public UITest {
protected:
    void TearDown() override {
        app::LaunchScreenConfig::shared().useBackgroundImage = true;
        UITest::TearDown();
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
