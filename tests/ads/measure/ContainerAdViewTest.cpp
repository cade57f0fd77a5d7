// The fixed-size container of a first-party banner and the publisher's later sizes.
#include <gtest/gtest.h>

#include "ads/core/events/GADNotificationCenter.h"
#include "ads/measure/visibility/GADContainerAdView.h"
#include "ads/render/views/GADSizedAdView.h"

namespace {

using namespace platform;

// A creative that knows its own size, as a web view of a fixed-size ad does.
class SizedCreative : public UIView {
public:
    using UIView::UIView;
    // Equal to the frame the creative gets in SetUp, so the checks see 320 x 50 from either
    // source.
    CGSize intrinsicContentSize() const override { return {320, 50}; }
};

// Puts a 320 x 50 creative into a 400 x 300 container that listens to `source_` for the
// publisher's sizes. The frames are checked after a layout pass, so SetUp and postSize both end
// with one.
class ContainerAdView : public ::testing::Test {
protected:
    void SetUp() override {
        container_ = UIView::make<GADContainerAdView>(CGRect{{0, 0}, {400, 300}}, GADEventContext::rootContext());
        creative_ = UIView::make<SizedCreative>(CGRect{{0, 0}, {320, 50}});
        container_->setView(creative_);
        container_->setResizeMessageSource(source_);
        container_->layoutIfNeeded();
    }
    // Posts as the publisher's size change would, from the object the container was told to listen
    // to, then lays out so that a new size shows in the frames.
    void postSize(const Value::Dictionary& userInfo) {
        GADPostNotification(kGADAdPublisherSizeChangeNotification, source_, userInfo);
        container_->layoutIfNeeded();
    }

    std::shared_ptr<Object> source_ = std::make_shared<Object>();
    std::shared_ptr<GADContainerAdView> container_;
    std::shared_ptr<UIView> creative_;
};

TEST_F(ContainerAdView, ContentIsCentredAtItsSizeAndNeitherHugsNorResists) {
    // Centred: (400 - 320) / 2 = 40 and (300 - 50) / 2 = 125.
    EXPECT_EQ(creative_->frame(), (CGRect{{40, 125}, {320, 50}}));
    EXPECT_EQ(container_->intrinsicContentSize(), (CGSize{320, 50}));
    for (auto axis : {UILayoutConstraintAxis::Horizontal, UILayoutConstraintAxis::Vertical}) {
        EXPECT_EQ(container_->contentHuggingPriority(axis), 0);
        EXPECT_EQ(container_->contentCompressionResistancePriority(axis), 0);
    }
}

TEST_F(ContainerAdView, AValidPublisherSizeResizesTheContent) {
    postSize({{"size", Value::dictionary({{"width", 300}, {"height", 250}, {"flags", 0}})}});
    // The new size is centred again: (400 - 300) / 2 = 50 and (300 - 250) / 2 = 25.
    EXPECT_EQ(creative_->frame(), (CGRect{{50, 25}, {300, 250}}));
}

TEST_F(ContainerAdView, AnInvalidOrMissingSizeLeavesTheContentAlone) {
    // A negative size, a string where a dictionary belongs, and no size at all. The cases share
    // one container, so a change made by one of them would also show in those after it.
    const Value::Dictionary cases[] = {
        {{"size", Value::dictionary({{"width", -1}, {"height", -1}, {"flags", 0}})}},
        {{"size", Value("300x250")}},
        {},
    };
    for (const auto& userInfo : cases) {
        postSize(userInfo);
        EXPECT_EQ(creative_->frame(), (CGRect{{40, 125}, {320, 50}})) << Value(userInfo).toJSON();
    }
}

TEST_F(ContainerAdView, ANilSourceDropsTheObservation) {
    // The post below still comes from `source_` and carries a valid size, so only the dropped
    // observation can keep the content at 320 x 50.
    container_->setResizeMessageSource(nullptr);
    postSize({{"size", Value::dictionary({{"width", 300}, {"height", 250}, {"flags", 0}})}});
    EXPECT_EQ(creative_->frame().size, (CGSize{320, 50}));
}

TEST_F(ContainerAdView, ANewViewReplacesTheOldOne) {
    // A plain view without an intrinsic size of its own; the container has to take 300 x 250 from
    // its frame.
    auto next = UIView::make(CGRect{{0, 0}, {300, 250}});
    container_->setView(next);
    container_->layoutIfNeeded();
    EXPECT_EQ(creative_->superview(), nullptr);
    EXPECT_EQ(next->frame(), (CGRect{{50, 25}, {300, 250}}));
}

}  // namespace
