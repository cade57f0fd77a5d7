// The banner view's ad size as the application's layout sets it, through the view's frame or
// bounds, on a phone in portrait (390 x 844).
#include <gtest/gtest.h>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ads/formats/banner/GADBannerView.h"

namespace {

using namespace platform;

class BannerViewSize : public adstest::AdsUITest {};

TEST_F(BannerViewSize, TheFrameOrBoundsTheApplicationSetsBecomeTheAdSize) {
    enum class Setter { Frame, Bounds };
    struct Case {
        const char* name;
        GADAdSize start;
        Setter setter;
        CGSize size;
        CGSize expectedSize;
        uint64_t expectedFlags;
    };
    const Case cases[] = {
        {"a named size by frame", GADAdSizeBanner, Setter::Frame, {300, 250}, {300, 250}, 0x00},
        {"a named size by bounds", GADAdSizeBanner, Setter::Bounds, {728, 90}, {728, 90}, 0x00},
        {"any other size is custom", GADAdSizeBanner, Setter::Frame, {350, 60}, {350, 60}, 0x01},
        {"a fluid banner stays fluid", GADAdSizeMakeFluid(320, 50), Setter::Frame, {400, 120}, {400, 120}, 0x20},
        {"the anchored adaptive size's own bounds keep it adaptive", GADAdSizeMakeAnchoredAdaptive(390, 61),
         Setter::Bounds, {390, 61}, {390, 61}, 0x40},
        {"the inline adaptive size's own bounds keep it adaptive", GADAdSizeMakeInlineAdaptive(false, 390, 400),
         Setter::Bounds, {390, 400}, {390, 400}, 0x80},
        {"a frame of the smart banner's own size keeps it", GADAdSizeSmartBannerPortrait, Setter::Frame, {390, 50},
         {0, 0}, 0x12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto banner = GADBannerView::make(c.start);
        if (c.setter == Setter::Frame) {
            banner->setFrame(CGRect{{10, 20}, c.size});
        } else {
            banner->setBounds(CGRect{{0, 0}, c.size});
        }
        EXPECT_EQ(banner->adSize().size.width, c.expectedSize.width);
        EXPECT_EQ(banner->adSize().size.height, c.expectedSize.height);
        EXPECT_EQ(banner->adSize().flags, c.expectedFlags);
    }
}

// The frame that a new ad size gives the view is its own doing: an inline adaptive banner is
// framed without a height and stays inline adaptive.
TEST_F(BannerViewSize, ANewInlineAdaptiveSizeKeepsItsKindThoughItsFrameHasNoHeight) {
    auto banner = GADBannerView::make(GADAdSizeBanner);
    banner->setAdSize(GADAdSizeMakeInlineAdaptive(false, 360, 400));
    EXPECT_EQ(banner->adSize().flags, 0x80u);
    EXPECT_EQ(banner->adSize().size.width, 360);
    EXPECT_EQ(banner->adSize().size.height, 400);
    EXPECT_EQ(banner->frame().size.width, 360);
    EXPECT_EQ(banner->frame().size.height, 0);
}

}  // namespace
