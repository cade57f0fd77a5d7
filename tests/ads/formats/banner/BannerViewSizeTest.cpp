// The banner view's ad size as the application's layout sets it, through the view's frame or
// bounds, on a phone in portrait (390 x 844).
#include <gtest/gtest.h>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/formats/banner/GADBannerView.h"
#include "ads/formats/banner/GADBannerViewDelegate.h"
#include "ads/formats/banner/GADInternalBannerView.h"

namespace {

using namespace platform;

// Checks that a banner view's ad size and its frame follow each other, whichever changes first. A
// frame or bounds set from outside becomes an ad size, whose flags depend on the new numbers and
// on the kind of banner it was. setAdSize works the other way and frames the view, and a
// notification about the ad's content can give a fluid banner a new height. The flags are read
// back in the first two tests because they show whether the banner kept its kind.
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
    // An exact named size gets flags 0, another gets 0x01, and a fluid banner keeps 0x20 with the
    // new numbers. The adaptive rows set the very size the banner already has, which must not turn
    // it into a custom one. In the last row 390 x 50 is what the portrait smart banner resolves to
    // on this phone, so the stored size stays 0 x 0 with 0x12 instead of becoming a custom 390 x
    // 50.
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
        // A new banner for each row, since the result depends on the ad size held before the
        // change.
        auto banner = GADBannerView::make(c.start);
        if (c.setter == Setter::Frame) {
            // The origin is not zero, to show that the position has no part in the ad size.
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
    // The height of 400 survives although the frame below is 360 x 0. Had the view taken its own
    // frame for one set by the application, the ad size would have become 360 x 0.
    EXPECT_EQ(banner->adSize().size.height, 400);
    EXPECT_EQ(banner->frame().size.width, 360);
    EXPECT_EQ(banner->frame().size.height, 0);
}

// An ad whose content takes a new height tells the banner so; a fluid banner takes the new height
// and first tells the application's size delegate, a banner of a fixed size keeps its size.
TEST_F(BannerViewSize, AFluidBannerFollowsItsAdsContentSizeAndTellsTheSizeDelegateFirst) {
    class ContentView : public UIView {
    public:
        using UIView::UIView;
        // Open to the test, which changes it later to act as an ad whose content grows. The width
        // has no intrinsic value, so the height alone can change.
        CGSize content{UIViewNoIntrinsicMetric, 50};
        CGSize intrinsicContentSize() const override { return content; }
    };
    struct SizeDelegate : GADAdSizeDelegate {
        std::vector<GADAdSize> sizes;
        // The banner's own height at the moment of each call. This is what proves the order: 50
        // means that the banner had not yet taken the size it was announcing.
        std::vector<double> bannerHeightsMeanwhile;
        void adViewWillChangeAdSizeTo(GADBannerView& view, const GADAdSize& size) override {
            sizes.push_back(size);
            bannerHeightsMeanwhile.push_back(view.adSize().size.height);
        }
    };
    struct Case {
        const char* name;
        GADAdSize start;
        std::vector<GADAdSize> told;
        CGSize sizeAfter;
    };
    // The fluid banner announces and takes 320 x 120, keeping its width of 320. The fixed one has
    // an empty list: its delegate hears nothing and it stays 320 x 50.
    const Case cases[] = {
        {"fluid", GADAdSizeMakeFluid(320, 50), {GADAdSizeMakeFluid(320, 120)}, {320, 120}},
        {"fixed", GADAdSizeBanner, {}, {320, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto banner = GADBannerView::make(c.start);
        auto sizeDelegate = std::make_shared<SizeDelegate>();
        banner->setAdSizeDelegate(sizeDelegate);
        auto content = UIView::make<ContentView>(CGRectMake(0, 0, 320, 50));
        auto ad = std::make_shared<GADBannerAd>(GADEventContext::rootContext(), content, nullptr, false, false);
        banner->bannerView()->setBannerAd(ad);
        // Forgets whatever the delegate heard while the ad was put on screen, so that the lists
        // hold just what the notifications below cause.
        sizeDelegate->sizes.clear();
        sizeDelegate->bannerHeightsMeanwhile.clear();

        // The size before the change, sent with both notifications. At the first the content still
        // reports -1 x 50, the same, so nothing may happen; at the second it reports a height of
        // 120, which differs from 50 and counts as a change.
        const Value::Dictionary previous{{"GADNotificationAdPreviousIntrinsicContentSizeUserInfoKey",
                                          Value::Dictionary{{"width", -1.0}, {"height", 50.0}}}};
        GADPostNotification("com.zivire.mt.ad-view.intrinsic-content-size-change.did", ad, previous);
        EXPECT_TRUE(sizeDelegate->sizes.empty()) << "the content kept its size";

        content->content = {UIViewNoIntrinsicMetric, 120};
        GADPostNotification("com.zivire.mt.ad-view.intrinsic-content-size-change.did", ad, previous);
        // Stops the test on a wrong count, because the loop below indexes the delegate's lists by
        // the expected length.
        ASSERT_EQ(sizeDelegate->sizes.size(), c.told.size());
        for (size_t i = 0; i < c.told.size(); ++i) {
            EXPECT_EQ(sizeDelegate->sizes[i].size.width, c.told[i].size.width);
            EXPECT_EQ(sizeDelegate->sizes[i].size.height, c.told[i].size.height);
            EXPECT_EQ(sizeDelegate->sizes[i].flags, c.told[i].flags);
            EXPECT_EQ(sizeDelegate->bannerHeightsMeanwhile[i], 50) << "told before the banner takes the size";
        }
        EXPECT_EQ(banner->adSize().size.width, c.sizeAfter.width);
        EXPECT_EQ(banner->adSize().size.height, c.sizeAfter.height);
        EXPECT_EQ(banner->frame().size, c.sizeAfter);
    }
}

}  // namespace
