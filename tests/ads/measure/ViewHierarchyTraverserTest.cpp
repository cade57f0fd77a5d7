// The depth-first walk of a view tree, one view at a time on the main thread.
#include <gtest/gtest.h>

#include "AdsTestEnvironment.h"
#include "ads/measure/analytics/GADViewHierarchyTraverser.h"
#include "platform/ui/kit/UIView.h"

namespace {

using namespace platform;

// The tag identifies the view in the recorded visits; the frame plays no part in the walk.
std::shared_ptr<UIView> named(int tag) {
    auto view = UIView::make(CGRect{{0, 0}, {10, 10}});
    view->setTag(tag);
    return view;
}

TEST(ViewHierarchyTraverser, VisitsDepthFirstLastSubviewFirstThenCompletes) {
    // 1 ─ 2 ─ 4
    //  │   └ 5
    //  └ 3 ─ 6
    std::vector<std::shared_ptr<UIView>> views;
    // views[i] carries the tag i + 1, so views[0] is the root with tag 1.
    for (int tag = 1; tag <= 6; ++tag) views.push_back(named(tag));
    views[0]->addSubview(views[1]);
    views[0]->addSubview(views[2]);
    views[1]->addSubview(views[3]);
    views[1]->addSubview(views[4]);
    views[2]->addSubview(views[5]);

    auto traverser = GADViewHierarchyTraverser::make();
    std::vector<long> visited;
    std::vector<long> sequences;
    std::optional<bool> completed;
    std::optional<bool> second;
    traverser->traverseView(
        views[0],
        [&](const std::shared_ptr<UIView>& view, long sequence) {
            visited.push_back(view->tag());
            sequences.push_back(sequence);
        },
        [&](bool traversed) { completed = traversed; });
    // Asked for while the first walk is still under way. It must be refused through its
    // completion, with false, and leave the first walk undisturbed.
    traverser->traverseView(views[0], [](const std::shared_ptr<UIView>&, long) {}, [&](bool traversed) {
        second = traversed;
    });
    ASSERT_TRUE(adstest::waitUntil([&] { return completed.has_value() && second.has_value(); }));
    EXPECT_EQ(*completed, true);
    EXPECT_EQ(*second, false) << "one traversal at a time";
    // After the root comes 3, the subview added last, with its child 6. Then follows 2, where 5
    // was added after 4 and so comes first.
    EXPECT_EQ(visited, (std::vector<long>{1, 3, 6, 2, 5, 4}));
    // The sequence numbers the walk, not the view: all six visits of the first walk carry 1. The
    // refused request uses up no number, so the next walk gets 2.
    EXPECT_EQ(sequences, (std::vector<long>(6, 1)));

    std::optional<bool> third;
    // The completion may run before the traverser counts as idle. Starting the next walk too early
    // would get it refused like the second one.
    ASSERT_TRUE(adstest::waitUntil([&] { return !traverser->traversing(); }));
    traverser->traverseView(views[5], [&](const std::shared_ptr<UIView>&, long sequence) { sequences.push_back(sequence); },
                            [&](bool traversed) { third = traversed; });
    ASSERT_TRUE(adstest::waitUntil([&] { return third.has_value(); }));
    EXPECT_EQ(sequences.back(), 2);
}

TEST(ViewHierarchyTraverser, NoViewCompletesWithFalse) {
    auto traverser = GADViewHierarchyTraverser::make();
    std::optional<bool> completed;
    // The completion is called even when there is nothing to visit, so a caller waiting for it is
    // not left hanging.
    traverser->traverseView(nullptr, [](const std::shared_ptr<UIView>&, long) {}, [&](bool traversed) {
        completed = traversed;
    });
    ASSERT_TRUE(adstest::waitUntil([&] { return completed.has_value(); }));
    EXPECT_FALSE(*completed);
}

}  // namespace
