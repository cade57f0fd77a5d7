// An MRAID banner in a scroll view, scrolled partly and fully out of the window and back: the
// creative's isViewable, viewableChange and exposureChange follow it. The visibility sampler and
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

TEST_F(MRAIDScrollingEndToEnd, ViewabilityAndExposureFollowTheBannerOutOfTheWindowAndBack) {
    // The scroll view fills the window; the banner sits 300 points down its content. The usable
    // area runs from 47 to 810 points down the window.
    scroll_ = platform::UIView::make<platform::UIScrollView>(window_->bounds());
    scroll_->setContentInsetAdjustmentBehavior(platform::UIScrollViewContentInsetAdjustmentBehavior::Never);
    scroll_->setContentSize({390, 3000});
    scroll_->setClipsToBounds(true);
    window_->rootViewController()->view()->addSubview(scroll_);

    control("POST", "/adserver/control/answer", R"({"ad_unit": "mraid-scrolling", "answer": "mraid_resize"})");
    auto delegate = std::make_shared<mraide2e::BannerLoadDelegate>();
    auto banner = GADBannerView::make(GADAdSizeBanner);
    banner->setAdUnitID("mraid-scrolling");
    banner->setRootViewController(window_->rootViewController());
    banner->setDelegate(delegate);
    banner->setFrame({{35, 300}, {320, 50}});
    scroll_->addSubview(banner);
    banner->loadRequest(nullptr);
    ASSERT_TRUE(waitFor([&] { return delegate->received + delegate->failed > 0; }));
    ASSERT_EQ(delegate->received, 1);
    const auto& ad = banner->bannerView()->bannerAd();
    auto creative = ad ? mraide2e::webAdViewIn(ad->adView()) : nullptr;
    ASSERT_TRUE(creative);

    // On screen from the start: viewable at ready, which the creative reads, with no change event.
    ASSERT_TRUE(advanceUntil(creative, "window.mraidLog.length === 2"));
    EXPECT_EQ(inCreative(creative, "JSON.stringify(window.mraidLog)"), Value(R"(["stateChange default","ready default"])"));
    EXPECT_EQ(inCreative(creative, "mraid.isViewable()"), Value(true));
    EXPECT_EQ(inCreative(creative, "JSON.stringify(mraid.getCurrentPosition())"),
              Value(R"({"x":35,"y":253,"width":320,"height":50})"));
    inCreative(creative,
               "window.exposures = [];"
               "mraid.addEventListener('exposureChange', function (percentage, visible) {"
               "  window.exposures.push([percentage, visible]); }); true");

    // Half under the status area: still viewable, half exposed, its lower half visible.
    scrollTo(278);
    ASSERT_TRUE(advanceUntil(creative, "window.exposures.length === 1"));
    EXPECT_EQ(exposures(creative), Value::fromJSON(R"([[50, {"x": 0, "y": 25, "width": 320, "height": 25}]])").value());
    EXPECT_EQ(inCreative(creative, "mraid.isViewable()"), Value(true));
    EXPECT_EQ(inCreative(creative, "JSON.stringify(mraid.getCurrentPosition())"),
              Value(R"({"x":35,"y":-25,"width":320,"height":50})"));

    // Above the window: clipped away by the scroll view.
    scrollTo(400);
    ASSERT_TRUE(advanceUntil(creative, "!mraid.isViewable() && window.exposures.length === 2 && "
                                       "mraid.getCurrentPosition().y === -147"));
    EXPECT_EQ(exposures(creative),
              Value::fromJSON(R"([[50, {"x": 0, "y": 25, "width": 320, "height": 25}], [0, null]])").value());

    // Back where it was.
    scrollTo(0);
    ASSERT_TRUE(advanceUntil(creative, "mraid.isViewable() && window.exposures.length === 3"));
    EXPECT_EQ(exposures(creative), Value::fromJSON(R"([[50, {"x": 0, "y": 25, "width": 320, "height": 25}], [0, null],
                                                        [100, {"x": 0, "y": 0, "width": 320, "height": 50}]])")
                                       .value());
    EXPECT_EQ(inCreative(creative, "JSON.stringify(window.mraidLog)"),
              Value(R"(["stateChange default","ready default","viewableChange false","viewableChange true"])"));
    EXPECT_EQ(inCreative(creative, "JSON.stringify(mraid.getCurrentPosition())"),
              Value(R"({"x":35,"y":253,"width":320,"height":50})"));
}

}  // namespace
