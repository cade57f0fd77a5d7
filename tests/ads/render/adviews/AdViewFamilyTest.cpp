// The views around a banner's creative: swappable, sized, fluid container and fluid sized views.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "AdsUITest.h"
#include "ErrorReports.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/ui/GADSceneHelpers.h"
#include "ads/core/util/GADGeometryHelpers.h"
#include "ads/formats/banner/GADAdSize.h"
#include "ads/render/views/GADFluidContainerAdView.h"
#include "ads/render/views/GADFluidSizedAdView.h"
#include "ads/render/views/GADSizedAdView.h"
#include "ads/render/views/GADSwappableView.h"
#include "ads/render/views/GADWindowScene.h"
#include "platform/ui/kit/UIColor.h"

namespace {

using namespace platform;

// Exercises the views that wrap a banner's creative: how they swap it for a snapshot, size and
// centre it, and announce size changes. Size notifications travel through messageSource_, which is
// both the object the tests post from and the one the recorder listens to. A sized view's reaction
// is checked right after the post, while the fluid view's is checked after a pump. The last tests
// cover finding a view controller's window scene and telling foreground scenes from others.
class AdViewFamily : public adstest::AdsUITest {
protected:
    std::shared_ptr<GADEventContext> context_ = GADEventContext::rootContext();
    // Stands in for the ad, the poster of size changes.
    std::shared_ptr<Object> messageSource_ = std::make_shared<Object>();

    // The "previous size" entries of every intrinsic-size change from the message source.
    std::vector<Value> previousSizes_;
    // Declared after previousSizes_ and so destroyed before it, which means the callback's target
    // outlives the observer collection.
    GADObserverCollection observers_;

    // Call this before the change under test, since earlier announcements are not recorded.
    void recordIntrinsicSizeChanges() {
        observers_.addObserverForName(
            kGADAdViewIntrinsicContentSizeChangeNotification, messageSource_, nullptr,
            [this](const GADNotification& notification) {
                auto entry = notification.userInfo.find("GADNotificationAdPreviousIntrinsicContentSizeUserInfoKey");
                // A notification without the entry is stored as an empty Value, so the vector's
                // size still equals the number of announcements.
                previousSizes_.push_back(entry != notification.userInfo.end() ? entry->second : Value());
            });
    }
};

TEST_F(AdViewFamily, SwappableViewRefusesOtherSubviews) {
    adstest::ErrorReports reports;
    auto creative = UIView::make(CGRectMake(0, 0, 320, 50));
    auto swappable = GADSwappableView::make(creative, context_);
    EXPECT_EQ(swappable->frame(), CGRectMake(0, 0, 320, 50));
    ASSERT_EQ(swappable->subviews().size(), 1u);
    // Flexible width and height make the creative follow every resize of its wrapper.
    EXPECT_EQ(creative->autoresizingMask(), UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    // The extra view is turned away with an error report, and the creative stays the only subview.
    swappable->addSubview(UIView::make(CGRectMake(0, 0, 10, 10)));
    ASSERT_EQ(swappable->subviews().size(), 1u);
    EXPECT_EQ(swappable->subviews()[0], creative);
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Attempted to add subview to swappable view."});
}

TEST_F(AdViewFamily, SwappingTwiceMakesOneSnapshotAndRestoringRemovesIt) {
    auto creative = UIView::make(CGRectMake(0, 0, 320, 50));
    // A colour gives the creative something to draw for the snapshot.
    creative->setBackgroundColor(UIColor::colorWithRGBA(1, 0, 0));
    auto swappable = GADSwappableView::make(creative, context_);

    swappable->swapViewForImage();
    auto snapshot = swappable->snapshotView();
    ASSERT_NE(snapshot, nullptr);
    // A repeated swap must keep the existing snapshot; the pointer comparison would catch a second
    // one being made.
    swappable->swapViewForImage();
    EXPECT_EQ(swappable->snapshotView(), snapshot);
    EXPECT_EQ(swappable->subviews(), std::vector<std::shared_ptr<UIView>>{snapshot});
    EXPECT_EQ(creative->superview(), nullptr);

    // Restoring drops the snapshot and puts the same creative object back, so a later swap starts
    // afresh.
    swappable->restoreSwappedView();
    EXPECT_EQ(swappable->snapshotView(), nullptr);
    EXPECT_EQ(swappable->subviews(), std::vector<std::shared_ptr<UIView>>{creative});
}

TEST_F(AdViewFamily, SwappingKeepsACreativeMovedElsewhereWhereItIs) {
    auto creative = UIView::make(CGRectMake(0, 0, 320, 50));
    auto swappable = GADSwappableView::make(creative, context_);
    auto elsewhere = UIView::make(CGRectMake(0, 0, 390, 844));
    // Adding the creative here takes it out of the swappable view, as a view has one superview at
    // a time. The swap may then detach the creative only from its own wrapper, not from its new
    // parent, yet it still provides a snapshot view.
    elsewhere->addSubview(creative);
    swappable->swapViewForImage();
    EXPECT_EQ(creative->superview(), elsewhere);
    ASSERT_NE(swappable->snapshotView(), nullptr);
}

TEST_F(AdViewFamily, SwappableViewSizesLikeItsCreativeAndKeepsAPlaceWhenNoSnapshotCanBeMade) {
    class Sized : public UIView {
    public:
        using UIView::UIView;
        CGSize intrinsicContentSize() const override { return CGSize{120, 40}; }
    };
    // Nothing to draw: no snapshot can be made of it.
    auto creative = std::make_shared<Sized>(CGRectZero);
    // With a zero frame there are no pixels to capture, but the creative still reports 120 x 40.
    auto swappable = GADSwappableView::make(creative, context_);
    EXPECT_EQ(swappable->intrinsicContentSize(), (CGSize{120, 40}));

    swappable->swapViewForImage();
    auto placeholder = swappable->snapshotView();
    ASSERT_NE(placeholder, nullptr);
    // Empty layer contents show that this is a bare placeholder, which still fills the creative's
    // place as the only subview.
    EXPECT_EQ(placeholder->layer()->contents(), nullptr);
    EXPECT_EQ(swappable->subviews(), std::vector<std::shared_ptr<UIView>>{placeholder});
    EXPECT_EQ(creative->superview(), nullptr);
    // The size still comes from the creative although it is no longer in the view tree, so a swap
    // does not disturb the surrounding layout.
    EXPECT_EQ(swappable->intrinsicContentSize(), (CGSize{120, 40}));
}

TEST_F(AdViewFamily, AnAdViewAnnouncesEveryMoveIntoOrOutOfAWindow) {
    auto view = std::make_shared<GADView>(CGRectMake(0, 0, 320, 50), context_);
    int moves = 0;
    GADObserverCollection observers;
    observers.addObserverForName("com.zivire.mt.ad-view.window-move.did", view, nullptr,
                                 [&](const GADNotification&) { ++moves; });
    auto window = makeWindow(makeScene());
    auto holder = UIView::make(CGRectMake(0, 0, 320, 50));
    holder->addSubview(view);
    // The holder is not in a window yet, so joining it is no window move.
    EXPECT_EQ(moves, 0);
    // The move is noticed through the ancestor: only the holder is added or removed, yet the inner
    // view announces each change.
    window->addSubview(holder);
    EXPECT_EQ(moves, 1);
    holder->removeFromSuperview();
    EXPECT_EQ(moves, 2);
}

TEST_F(AdViewFamily, PublisherSizeChangeResizesTheSizedViewsContent) {
    recordIntrinsicSizeChanges();
    auto creative = UIView::make(CGRectMake(0, 0, 320, 50));
    auto sized = GADSizedAdView::make(creative, CGSize{320, 50}, context_, messageSource_);
    sized->layoutIfNeeded();
    EXPECT_EQ(creative->center(), (CGPoint{160, 25}));
    // In UIKit's mask bits 45 is 1 + 4 + 8 + 32, the four flexible margins without flexible width
    // or height. The creative therefore keeps its size and stays centred when the wrapper changes.
    EXPECT_EQ(creative->autoresizingMask(), 45u);

    // No pump follows, so the sized view has to handle this notification before the post returns.
    GADPostNotification(
        "com.zivire.mt.ad.publisher-size.change.did", messageSource_,
        Value::Dictionary{{"size", Value::dictionary({{"width", 300}, {"height", 250}, {"flags", 0}})}});
    EXPECT_EQ(sized->contentSize(), (CGSize{300, 250}));
    EXPECT_EQ(sized->intrinsicContentSize(), (CGSize{300, 250}));
    // The creative takes the new size at once, although the wrapper's own frame has not been
    // changed yet.
    EXPECT_EQ(creative->frame().size, (CGSize{300, 250}));
    ASSERT_EQ(previousSizes_.size(), 1u);
    // The announcement carries the size from before the change, 320 x 50, not the new one.
    EXPECT_EQ(previousSizes_[0], Value::dictionary({{"width", 320.0}, {"height", 50.0}}));

    // Once the wrapper has the new frame, layout centres the creative again, at 300 / 2 and 250 /
    // 2.
    sized->setFrame(CGRectMake(0, 0, 300, 250));
    sized->layoutIfNeeded();
    EXPECT_EQ(creative->center(), (CGPoint{150, 125}));
}

TEST_F(AdViewFamily, SettingTheContentSizeAnnouncesEvenAnUnchangedSize) {
    recordIntrinsicSizeChanges();
    auto sized =
        GADSizedAdView::make(UIView::make(CGRectMake(0, 0, 320, 50)), CGSize{320, 50}, context_, messageSource_);
    // Neither call changes the size, yet both are announced, unlike setContentHeight on the fluid
    // view. The count of 2 also shows that creating the view announces nothing.
    sized->setContentSize(CGSize{320, 50});
    sized->setContentSize(CGSize{320, 50});
    EXPECT_EQ(previousSizes_.size(), 2u);
}

TEST_F(AdViewFamily, MediationRefreshReplacesTheView) {
    auto first = UIView::make(CGRectMake(0, 0, 320, 50));
    auto second = UIView::make(CGRectMake(0, 0, 320, 50));
    auto sized = GADSizedAdView::make(first, CGSize{320, 50}, context_, messageSource_);
    // Refreshing with the view already shown must leave it in place, neither removed nor added
    // twice.
    sized->mediationBannerInnerRefreshWithView(first);
    EXPECT_EQ(sized->subviews(), std::vector<std::shared_ptr<UIView>>{first});
    sized->mediationBannerInnerRefreshWithView(second);
    EXPECT_EQ(sized->subviews(), std::vector<std::shared_ptr<UIView>>{second});
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(sized->view(), second);
}

TEST_F(AdViewFamily, FluidSizedViewCentresItsCreativeVertically) {
    recordIntrinsicSizeChanges();
    auto creative = UIView::make(CGRectZero);
    auto fluid = GADFluidSizedAdView::make(creative, messageSource_);
    // A height of -1 means that none has been received yet.
    EXPECT_EQ(fluid->contentHeight(), -1);
    fluid->setFrame(CGRectMake(0, 0, 320, 200));

    GADPostNotification("com.zivire.ad.size-change.did", messageSource_, Value::Dictionary{{"height", 120.0}});
    // The height is read only after a turn of the run loop, unlike the publisher size change
    // above.
    pump();
    EXPECT_EQ(fluid->contentHeight(), 120);
    EXPECT_EQ(fluid->intrinsicContentSize(), (CGSize{-1, 120}));
    fluid->layoutIfNeeded();
    // The creative gets the full width and the announced height, with the spare 200 - 120 = 80
    // points split evenly, hence y = 40.
    EXPECT_EQ(creative->frame(), CGRectMake(0, 40, 320, 120));
    ASSERT_EQ(previousSizes_.size(), 1u);
    // Both previous dimensions are -1, as there was no height before and the width is never fixed
    // here.
    EXPECT_EQ(previousSizes_[0], Value::dictionary({{"width", -1.0}, {"height", -1.0}}));

    // Setting the same height again is not announced, so the count stays at one.
    fluid->setContentHeight(120);
    EXPECT_EQ(previousSizes_.size(), 1u);
}

TEST_F(AdViewFamily, FluidSizedViewIgnoresASizeChangeWithoutNumericHeight) {
    auto fluid = GADFluidSizedAdView::make(UIView::make(CGRectZero), messageSource_);
    // A known height set beforehand shows whether a bad notification overwrites it.
    fluid->setContentHeight(80);
    // The height is missing, a numeric string, an array and an infinite number. Even "120" is
    // refused, so this reading is stricter than that of the web view configuration.
    const Value::Dictionary cases[] = {
        {},
        {{"height", "120"}},
        {{"height", Value::array({120})}},
        {{"height", std::numeric_limits<double>::infinity()}},
    };
    for (const auto& userInfo : cases) {
        // A fresh recorder for each case keeps the expected count at exactly one report.
        adstest::ErrorReports reports;
        GADPostNotification("com.zivire.ad.size-change.did", messageSource_, userInfo);
        pump();
        EXPECT_EQ(fluid->contentHeight(), 80);
        ASSERT_EQ(reports.messages().size(), 1u);
        // Finding the text at position 0 makes this a prefix check; whatever follows in the
        // message is left open.
        EXPECT_EQ(reports.messages()[0].rfind("Content size notification is missing a valid height. ", 0), 0u);
    }
}

TEST_F(AdViewFamily, FluidSizedViewWithoutAHeightUsesTheCreativesOrTheBounds) {
    class Tall : public UIView {
    public:
        using UIView::UIView;
        // Only the height is known, so the width comes from the view's bounds and y is (100 - 60)
        // / 2 = 20.
        CGSize intrinsicContentSize() const override { return CGSize{-1, 60}; }
    };
    auto tall = std::make_shared<Tall>(CGRectZero);
    auto fluid = GADFluidSizedAdView::make(tall, messageSource_);
    fluid->setFrame(CGRectMake(0, 0, 320, 100));
    fluid->layoutIfNeeded();
    EXPECT_EQ(tall->frame(), CGRectMake(0, 20, 320, 60));

    // A plain view offers no height of its own either, so the creative fills the whole bounds.
    auto plain = UIView::make(CGRectZero);
    auto fills = GADFluidSizedAdView::make(plain, messageSource_);
    fills->setFrame(CGRectMake(0, 0, 320, 100));
    fills->layoutIfNeeded();
    EXPECT_EQ(plain->frame(), CGRectMake(0, 0, 320, 100));
}

TEST_F(AdViewFamily, FluidContainerCentresItsViewAndGivesItItsWidth) {
    auto container = std::make_shared<GADFluidContainerAdView>(CGRectMake(0, 0, 300, 200), context_);
    // Priorities of 0 let outside constraints stretch or squeeze the container freely.
    EXPECT_EQ(container->contentHuggingPriority(UILayoutConstraintAxis::Horizontal), 0);
    EXPECT_EQ(container->contentCompressionResistancePriority(UILayoutConstraintAxis::Vertical), 0);
    auto fluid = GADFluidSizedAdView::make(UIView::make(CGRectZero), messageSource_);
    fluid->setContentHeight(120);
    container->setView(fluid);
    container->layoutIfNeeded();
    // The width is the container's 300, the height is the fluid view's 120, and y is (200 - 120) /
    // 2 = 40.
    EXPECT_EQ(fluid->frame(), CGRectMake(0, 40, 300, 120));
    EXPECT_EQ(container->intrinsicContentSize(), (CGSize{-1, 120}));

    auto other = UIView::make(CGRectZero);
    // Setting another view replaces the old one, which must end up without a superview.
    container->setView(other);
    EXPECT_EQ(fluid->superview(), nullptr);
    EXPECT_EQ(container->subviews(), std::vector<std::shared_ptr<UIView>>{other});
}

// Sizes are compared as whole points with halves rounded down: 320.5 becomes 320 and counts as
// unchanged, while 319.5 becomes 319 and is announced. Just past the half, 320.6 becomes 321 and
// is announced too.
TEST_F(AdViewFamily, ViewSizeChangesRoundHalvesTowardZeroBeforeComparing) {
    struct Case {
        double width, height;
        bool announced;
    };
    // From 320 x 50.
    const Case cases[] = {
        {320.4, 50, false}, {320.5, 50, false}, {319.5, 50, true},
        {320.6, 50, true},  {320, 50.5, false}, {320, 49.5, true},
    };
    for (const Case& c : cases) {
        // Packs both dimensions into one number for the failure message, so 320.5 x 50 appears as
        // 320550.
        SCOPED_TRACE(c.width * 1000 + c.height);
        // Each case needs a new view, because the comparison must start from 320 x 50 and not from
        // the previous case's size.
        auto view = std::make_shared<GADView>(CGRectMake(0, 0, 320, 50), context_);
        int announced = 0;
        GADObserverCollection observers;
        observers.addObserverForName("com.zivire.mt.ad-view.size-change.did", view, nullptr,
                                     [&](const GADNotification&) { ++announced; });
        view->setFrame(CGRectMake(0, 0, c.width, c.height));
        view->layoutSubviews();
        EXPECT_EQ(announced, c.announced ? 1 : 0);
    }
}

}  // namespace

namespace {

class WindowScenes : public adstest::AdsUITest {};

TEST_F(WindowScenes, TheSceneOfTheWindowShowingTheController) {
    auto scene = makeScene();
    auto window = makeWindow(scene);
    EXPECT_EQ(GADWindowSceneForViewController(window->rootViewController()), scene);
    // A controller that no window shows has no scene, and a null controller is accepted and gives
    // null as well.
    EXPECT_EQ(GADWindowSceneForViewController(platform::UIViewController::make()), nullptr);
    EXPECT_EQ(GADWindowSceneForViewController(nullptr), nullptr);
}

TEST_F(WindowScenes, OnlyActiveAndInactiveScenesAreInTheForeground) {
    using platform::UISceneActivationState;
    // An inactive scene still counts as foreground; an unattached one does not.
    const std::pair<UISceneActivationState, bool> cases[] = {{UISceneActivationState::ForegroundActive, true},
                                                             {UISceneActivationState::ForegroundInactive, true},
                                                             {UISceneActivationState::Background, false},
                                                             {UISceneActivationState::Unattached, false}};
    for (const auto& [state, foreground] : cases) {
        EXPECT_EQ(GADIsSceneInForeground(*makeScene(state)), foreground) << static_cast<int>(state);
    }
}

}  // namespace
