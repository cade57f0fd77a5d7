// An MRAID banner in a scroll view, scrolled partly and fully out of it and back: the creative's
// isViewable and exposureChange follow it, as the SDK measures it. The visibility sampler and
// the MRAID position poll run on the virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BannerLoadDelegate.h"
#include "MRAIDWindowTest.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/formats/banner/GADInternalBannerView.h"
#include "platform/ui/kit/UIScrollView.h"

using platform::Value;
using namespace pageroad;

namespace {

class MRAIDScrollingEndToEnd : public mraide2e::MRAIDWindowTest {
protected:
    // Moves time on (a tenth of a second at a time, three seconds at most: the banner refreshes
    // after a minute) until the creative's script `condition` holds.
    bool advanceUntil(const std::shared_ptr<GADWebAdView>& creative, const std::string& condition) {
        double advanced = 0;
        return waitFor([&] {
            if (advanced < 3) {
                clock_->advance(0.1);
                advanced += 0.1;
            }
            pump();
            return inCreative(creative, condition) == Value(true);
        }, 10);
    }
    void scrollTo(double offset) {
        scroll_->setContentOffset({0, offset});
        pump();
    }
    Value exposures(const std::shared_ptr<GADWebAdView>& creative) {
        return Value::fromJSON(inCreative(creative, "JSON.stringify(window.exposures)").stringValue()).value();
    }

    std::shared_ptr<platform::UIScrollView> scroll_;
};

TEST_F(MRAIDScrollingEndToEnd, ViewabilityAndExposureFollowTheBannerOutOfTheScrollViewAndBack) {
    // The scroll view shows window points 300 to 800; the 300 x 250 banner sits 100 points down
    // its content. The usable area runs from 47 to 810 points down the window, so only the scroll
    // view's clipping, which the SDK measures, hides any of the banner.
    scroll_ = platform::UIView::make<platform::UIScrollView>(platform::CGRect{{0, 300}, {390, 500}});
    scroll_->setContentInsetAdjustmentBehavior(platform::UIScrollViewContentInsetAdjustmentBehavior::Never);
    scroll_->setContentSize({390, 3000});
    scroll_->setClipsToBounds(true);
    window_->rootViewController()->view()->addSubview(scroll_);

    control("POST", "/adserver/control/answer", R"({"ad_unit": "mraid-scrolling", "answer": "mraid_medium_rectangle"})");
    auto delegate = std::make_shared<mraide2e::BannerLoadDelegate>();
    auto banner = GADBannerView::make(GADAdSizeMediumRectangle);
    banner->setAdUnitID("mraid-scrolling");
    banner->setRootViewController(window_->rootViewController());
    banner->setDelegate(delegate);
    banner->setFrame({{45, 100}, {300, 250}});
    scroll_->addSubview(banner);
    banner->loadRequest(nullptr);
    ASSERT_TRUE(waitFor([&] { return delegate->received + delegate->failed > 0; }));
    ASSERT_EQ(delegate->received, 1);
    const auto& ad = banner->bannerView()->bannerAd();
    auto creative = ad ? mraide2e::webAdViewIn(ad->adView()) : nullptr;
    ASSERT_TRUE(creative);

    // On screen from the start, all of it.
    ASSERT_TRUE(advanceUntil(creative, "mraid.isViewable() && window.exposures.length > 0 && "
                                       "window.exposures[window.exposures.length - 1][0] === 100"));
    EXPECT_EQ(exposures(creative).asArray()->back(),
              Value::fromJSON(R"([100, {"x": 0, "y": 0, "width": 300, "height": 250}])").value());
    EXPECT_EQ(inCreative(creative, "JSON.stringify(mraid.getCurrentPosition())"),
              Value(R"({"x":45,"y":353,"width":300,"height":250})"));
    inCreative(creative, "window.exposures = []; true");

    // Half hidden by the scroll view's top edge, inside the usable area: still viewable, half
    // exposed, its lower half visible.
    scrollTo(225);
    ASSERT_TRUE(advanceUntil(creative, "window.exposures.length === 1"));
    EXPECT_EQ(exposures(creative), Value::fromJSON(R"([[50, {"x": 0, "y": 125, "width": 300, "height": 125}]])").value());
    EXPECT_EQ(inCreative(creative, "mraid.isViewable()"), Value(true));
    EXPECT_EQ(inCreative(creative, "JSON.stringify(mraid.getCurrentPosition())"),
              Value(R"({"x":45,"y":128,"width":300,"height":250})"));

    // Above the scroll view's top: clipped away.
    scrollTo(500);
    ASSERT_TRUE(advanceUntil(creative, "!mraid.isViewable() && window.exposures.length === 2 && "
                                       "mraid.getCurrentPosition().y === -147"));
    EXPECT_EQ(exposures(creative),
              Value::fromJSON(R"([[50, {"x": 0, "y": 125, "width": 300, "height": 125}], [0, null]])").value());

    // Back where it was.
    scrollTo(0);
    ASSERT_TRUE(advanceUntil(creative, "mraid.isViewable() && window.exposures.length === 3"));
    EXPECT_EQ(exposures(creative), Value::fromJSON(R"([[50, {"x": 0, "y": 125, "width": 300, "height": 125}], [0, null],
                                                        [100, {"x": 0, "y": 0, "width": 300, "height": 250}]])")
                                       .value());
    EXPECT_EQ(inCreative(creative, "JSON.stringify(window.mraidLog)"),
              Value(R"(["stateChange default","ready default","viewableChange false","viewableChange true"])"));
    EXPECT_EQ(inCreative(creative, "JSON.stringify(mraid.getCurrentPosition())"),
              Value(R"({"x":45,"y":353,"width":300,"height":250})"));
}

}  // namespace
