// A scroll view's content size and offset are observable; its settings read back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/kit/UIScrollView.h"

namespace {

using namespace platform;

TEST(ScrollViews, ContentSizeAndOffsetAnnounceTheirChanges) {
    auto scrollView = std::make_shared<UIScrollView>();
    std::vector<std::string> changes;
    auto record = [&](const KeyValueChange& change) { changes.push_back(change.key + " " + change.newValue->toJSON()); };
    auto sizes = scrollView->observe("contentSize", KeyValueObservingOptions::New, record);
    auto offsets = scrollView->observe("contentOffset", KeyValueObservingOptions::New, record);
    scrollView->setContentSize(CGSizeMake(320, 5000));
    scrollView->setContentSize(CGSizeMake(320, 5000));  // unchanged: no notice
    scrollView->setContentOffset(CGPointMake(0, 120));
    EXPECT_EQ(scrollView->contentSize(), CGSizeMake(320, 5000));
    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(0, 120));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].rfind("contentSize ", 0), 0u);
    EXPECT_NE(changes[0].find("5000"), std::string::npos);
    EXPECT_EQ(changes[1].rfind("contentOffset ", 0), 0u);
    EXPECT_NE(changes[1].find("120"), std::string::npos);
}

TEST(ScrollViews, SettingsReadBack) {
    UIScrollView scrollView;
    EXPECT_TRUE(scrollView.isScrollEnabled());
    EXPECT_TRUE(scrollView.scrollsToTop());
    EXPECT_TRUE(scrollView.bounces());
    scrollView.setScrollEnabled(false);
    scrollView.setScrollsToTop(false);
    scrollView.setBounces(false);
    scrollView.setContentInsetAdjustmentBehavior(UIScrollViewContentInsetAdjustmentBehavior::Never);
    EXPECT_FALSE(scrollView.isScrollEnabled());
    EXPECT_FALSE(scrollView.scrollsToTop());
    EXPECT_FALSE(scrollView.bounces());
    EXPECT_EQ(scrollView.contentInsetAdjustmentBehavior(), UIScrollViewContentInsetAdjustmentBehavior::Never);
}

}  // namespace
