// The ad-manager banner view: manual impressions, its ad options, the size it asks of the ad on
// screen, its content size with fluid sizes, and the video controller that follows the ad.
#include <gtest/gtest.h>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/formats/banner/GADInternalBannerView.h"
#include "ads/formats/banner/VUZBannerView.h"
#include "ads/formats/banner/VUZBannerViewOptions.h"
#include "ads/video/controller/GADAdVideoController.h"
#include "ads/video/controller/GADVideoController.h"
#include "ads/video/controller/GADVideoOptions.h"
#include "tests/ads/SDKConsole.h"

namespace {

using namespace platform;
using Names = std::vector<std::string>;

// Drives a VUZBannerView together with the internal banner view it holds: ads are put on screen
// with setBannerAd on the inner view, while impressions, options and sizes go through the outer
// one. What the view tells the ad is observed as notifications posted from that ad, and refused
// options as console lines. The helpers make a small ad, with or without video, and collect the
// notifications sent while a piece of code runs.
class VUZBannerViews : public adstest::AdsUITest {
protected:
    // Each ad gets a context of its own below the root. Without an argument it has no video
    // controller, which the last test uses for an ad without video.
    static std::shared_ptr<GADBannerAd> bannerAd(std::shared_ptr<GADAdVideoController> video = nullptr) {
        return std::make_shared<GADBannerAd>(GADEventContext::make(GADEventContext::rootContext(), "ad"),
                                             UIView::make(CGRectMake(0, 0, 320, 50)), std::move(video), false, false);
    }
    // The names of the notifications posted from `object` while `body` runs.
    template <typename Body>
    static Names postedFrom(const std::shared_ptr<Object>& object, Body body, Value::Dictionary* userInfo = nullptr) {
        Names names;
        GADObserverCollection observers;
        // The empty name lets notifications of any name through, and the object limits them to one
        // sender. An unexpected extra notification therefore shows up in the list and fails the
        // comparison.
        observers.addObserverForName("", object, nullptr, [&](const GADNotification& n) {
            names.push_back(n.name);
            // Overwritten by each notification, so it ends up with the last one's data; this is
            // clear as long as the caller also checks that a single name was posted.
            if (userInfo) *userInfo = n.userInfo;
        });
        // The list is returned as soon as body is done, so what counts is what was posted by then.
        body();
        return names;
    }
};

TEST_F(VUZBannerViews, RecordImpressionPostsAManualImpressionFromTheAdOnScreen) {
    auto ad = bannerAd();
    auto view = VUZBannerView::make(GADAdSizeBanner);
    // The ad exists but the view does not show it yet, so the same call that posts below must
    // leave it silent.
    EXPECT_EQ(postedFrom(ad, [&] { view->recordImpression(); }), Names{}) << "no ad yet";
    view->bannerView()->setBannerAd(ad);
    EXPECT_EQ(postedFrom(ad, [&] { view->recordImpression(); }), Names{"com.zivire.ad.manual-impression.did"});
}

TEST_F(VUZBannerViews, BannerViewOptionsAreRefusedAndTheOthersKept) {
    auto view = VUZBannerView::make(GADAdSizeBanner);
    auto video = std::make_shared<GADVideoOptions>();
    auto banner = std::make_shared<VUZBannerViewOptions>();
    // Made before the first setAdOptions, so that the refusals of both calls are captured.
    adstest::SDKConsole capture;

    // A mixed list is filtered, not refused as a whole: of the two options the video one is kept.
    view->setAdOptions({video, banner});
    const auto& kept = view->bannerView()->adOptions();
    ASSERT_TRUE(kept.has_value());
    ASSERT_EQ(kept->size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<GADVideoOptions>(kept->front())) << "a copy of the video options";
    EXPECT_NE(kept->front(), video) << "copied, not shared";

    // Nothing is left of this list after filtering, and then it does not replace the earlier
    // options: the count stays at 1 instead of falling to 0.
    view->setAdOptions({banner});
    ASSERT_EQ(view->bannerView()->adOptions()->size(), 1u) << "only banner options: the earlier ones stay";
    size_t refusals = 0;
    // Other console lines may be captured too, so only those with this exact text are counted. The
    // banner options were passed once in each of the two calls, which makes two.
    for (const auto& entry : capture.entries()) {
        if (entry.message == "<Zivire> The VUZBannerViewOptions are not supported for VUZBannerView. Please use "
                             "VUZBannerView properties directly.") {
            ++refusals;
        }
    }
    EXPECT_EQ(refusals, 2u) << "one line per refused option";
}

TEST_F(VUZBannerViews, ResizeTellsTheAdTheNewSizeAndTakesIt) {
    auto ad = bannerAd();
    auto view = VUZBannerView::make(GADAdSizeBanner);
    view->bannerView()->setBannerAd(ad);
    Value::Dictionary userInfo;
    // 300 x 250 is a named size, which is why the flags posted below are 0 and not 1.
    const GADAdSize large = GADAdSizeFromCGSize(300, 250);
    EXPECT_EQ(postedFrom(ad, [&] { view->resize(large); }, &userInfo),
              Names{"com.zivire.mt.ad.publisher-size.change.did"});
    // Wrapped in a Value so that the nested size can be looked up with find().
    const Value posted(userInfo);
    const Value* size = posted.find("size");
    // find() can come back with nothing, so this stops the test before the pointer is used.
    ASSERT_TRUE(size && size->isDictionary());
    EXPECT_EQ(size->find("width")->doubleValue(), 300);
    EXPECT_EQ(size->find("height")->doubleValue(), 250);
    EXPECT_EQ(size->find("flags")->integerValue(), 0);
    EXPECT_TRUE(GADAdSizeEqualToAdSize(view->adSize(), large));
    EXPECT_EQ(view->frame().size, (CGSize{300, 250}));
}

TEST_F(VUZBannerViews, AFluidAcceptedSizeLeavesTheContentWidthOpen) {
    auto view = VUZBannerView::make(GADAdSizeBanner);
    EXPECT_EQ(view->effectiveContentSize().width, 320);
    // The ad size itself is still the 320 x 50 banner. Accepting a fluid size beside it is enough
    // to open the width, while the height stays 50.
    view->setValidAdSizes({GADAdSizeToNSValue(GADAdSizeBanner), GADAdSizeToNSValue(GADAdSizeFluid)});
    EXPECT_EQ(view->effectiveContentSize().width, UIViewNoIntrinsicMetric);
    EXPECT_EQ(view->effectiveContentSize().height, 50);
}

TEST_F(VUZBannerViews, TheVideoControllerFollowsTheAdOnScreen) {
    auto view = VUZBannerView::make(GADAdSizeBanner);
    // The view's own controller is there before any ad and is what the application holds on to;
    // what changes with the ad is the internal controller behind it, null at first.
    ASSERT_TRUE(view->videoController());
    EXPECT_EQ(view->videoController()->internalVideoController(), nullptr);
    // Two controllers, so that the second ad shows a replacement and not just a first assignment.
    auto first = GADAdVideoController::make(nullptr);
    auto second = GADAdVideoController::make(nullptr);
    view->bannerView()->setBannerAd(bannerAd(first));
    EXPECT_EQ(view->videoController()->internalVideoController(), first);
    view->bannerView()->setBannerAd(bannerAd(second));
    EXPECT_EQ(view->videoController()->internalVideoController(), second);
    // An ad without video must clear the internal controller; otherwise the view would go on
    // pointing to the video of the ad before it.
    view->bannerView()->setBannerAd(bannerAd());
    EXPECT_EQ(view->videoController()->internalVideoController(), nullptr) << "an ad without video";
}

}  // namespace
