// The placement signals an ad's request carries: the ancestry of its view and the area it may use.

#include <gtest/gtest.h>

#include "AdsUITest.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/signals/GADSignal.h"
#include "ads/request/signals/GADSignalSource.h"
#include "ads/request/slot/GADAdPlacementSignals.h"
#include "platform/foundation/Error.h"
#include "platform/ui/kit/UIAlertController.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"

using platform::Value;

namespace {

// Runs the source's block on the calling thread. A missing signal and a signal without entries
// both come back as an empty dictionary, so tests that expect nothing accept either.
Value::Dictionary signalOf(const std::shared_ptr<GADSignalSource>& source) {
    std::shared_ptr<platform::DispatchQueue> queue;
    GADSignalCreationBlock block;
    EXPECT_TRUE(source->getSignalUpdateQueue(queue, block));
    Value::Dictionary dictionary;
    if (auto signal = block()) signal->addSignalEntriesToMutableDictionary(dictionary);
    return dictionary;
}

// The view starts at the origin and belongs to no parent until a test adds it to one.
std::shared_ptr<platform::UIView> viewOf(double width, double height) {
    return std::make_shared<platform::UIView>(platform::CGRect{{0, 0}, {width, height}});
}

class AdPlacementSignals : public adstest::AdsUITest {
protected:
    // The ancestry test changes the parent count setting in the shared singleton, so it is put
    // back before the base class cleans up.
    void TearDown() override {
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }
};

TEST_F(AdPlacementSignals, TheAncestryListsTheNearestParentsFirstUpToTheSetting) {
    auto window = makeWindow(makeScene());
    auto outer = viewOf(390, 400);
    auto middle = viewOf(390, 100);
    auto ad = viewOf(320, 50);
    // The small filler views shift the positions: middle ends up at index 1 in outer, and ad at
    // index 2 in middle.
    outer->addSubview(viewOf(10, 10));
    outer->addSubview(middle);
    middle->addSubview(viewOf(10, 10));
    middle->addSubview(viewOf(10, 10));
    middle->addSubview(ad);
    // One flag is set on each parent, and a different one, so swapped entries in the expected list
    // would be noticed.
    middle->setClipsToBounds(true);
    outer->setHidden(true);
    window->rootViewController()->view()->addSubview(outer);

    GADSettings::sharedInstance()->addEntriesFromDictionary({{"ad_key_parent_view_count", Value("2")}});
    // With a limit of 2 the list has middle and then outer. index_of_child is the position of the
    // child the walk came from, not the parent's own position: 2 is ad within middle, 1 is middle
    // within outer.
    EXPECT_EQ(Value(signalOf(GADViewHierarchySignalSource(ad, nullptr))), Value::fromJSON(R"({"view_hierarchy": {
        "creator_class": "UIView",
        "parents": [{"type": "UIView", "index_of_child": 2, "is_hidden": false, "clips_to_bounds": true},
                    {"type": "UIView", "index_of_child": 1, "is_hidden": true, "clips_to_bounds": false}],
        "activity": "UIViewController"}})").value());
    // A limit of zero keeps the "parents" key and gives it an empty array. The detached view below
    // gives the same without any limit.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"ad_key_parent_view_count", Value("0")}});
    EXPECT_EQ(GADViewHierarchySignal(ad, nullptr).at("parents"), Value::array());
    GADSettings::sharedInstance()->resetToDefaults();
    EXPECT_EQ(GADViewHierarchySignal(viewOf(320, 50), nullptr).at("parents"), Value::array());
    // With the default limit the whole chain is listed: middle, outer, the root controller's view
    // and the window.
    EXPECT_EQ(GADViewHierarchySignal(ad, nullptr).at("parents").asArray()->size(), 4u);
}

// The activity is the controller shown on top, not the window's root.
TEST_F(AdPlacementSignals, TheActivityIsTheTopmostPresentedController) {
    auto window = makeWindow(makeScene());
    auto ad = viewOf(320, 50);
    window->rootViewController()->view()->addSubview(ad);
    // The controller is presented without animation, and the pump that follows lets the
    // presentation finish before the signal is read.
    window->rootViewController()->presentViewController(std::make_shared<platform::UIAlertController>("Title", "Message"), false);
    pump();
    EXPECT_EQ(GADViewHierarchySignal(ad, nullptr).at("activity"), Value("UIAlertController"));
}

TEST_F(AdPlacementSignals, AdBoundsAreTheCoordinateSpacesBoundsOrNothing) {
    // These are bounds and not a frame, so the origin is (0, 0) in the view's own coordinates.
    EXPECT_EQ(signalOf(GADAdBoundsSignalForCoordinateSpace(viewOf(320, 50))),
              (Value::Dictionary{{"ad_bounds", Value::dictionary({{"x", Value(0.0)}, {"y", Value(0.0)},
                                                                  {"width", Value(320.0)}, {"height", Value(50.0)}})}}));
    // Without a coordinate space the source still exists, but the "ad_bounds" key is left out.
    EXPECT_EQ(signalOf(GADAdBoundsSignalForCoordinateSpace(nullptr)), Value::Dictionary{});
    // Has to run before the scene and window below are made, since it checks the case where there
    // is nothing to measure.
    EXPECT_EQ(signalOf(GADAdBoundsSignalForView(nullptr)), Value::Dictionary{}) << "no window yet";
    auto scene = makeScene();
    auto window = makeWindow(scene);
    // Passing the scene gives the full 390x844 area.
    EXPECT_EQ(signalOf(GADAdBoundsSignalForView(scene)),
              (Value::Dictionary{{"ad_bounds", Value::dictionary({{"x", Value(0.0)}, {"y", Value(0.0)},
                                                                  {"width", Value(390.0)}, {"height", Value(844.0)}})}}));
}

}  // namespace
