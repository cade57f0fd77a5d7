// Orientation signals of a window and their per-window cache.
#include <gtest/gtest.h>

#include "AdsUITest.h"
#include "ads/request/signals/GADDeviceOrientationSignalCache.h"
#include "ads/request/signals/GADDeviceOrientationSignals.h"

namespace {

using namespace platform;

class OrientationSignals : public adstest::AdsUITest {
protected:
    static Value::Dictionary entries(const GADDeviceOrientationSignals& signals) {
        Value::Dictionary dictionary;
        signals.addSignalEntriesToMutableDictionary(dictionary);
        return dictionary;
    }
};

// In landscape the window is 844 wide and 390 high, yet the entries still say 390 by 844. The turn
// shows only in "u_so", while "u_sso" stays "any" in all three cases.
TEST_F(OrientationSignals, SizesAreGivenInPortraitTerms) {
    struct Case {
        UIInterfaceOrientation orientation;
        const char* so;
    };
    const Case cases[] = {
        {UIInterfaceOrientation::Portrait, "p"},
        {UIInterfaceOrientation::LandscapeLeft, "l"},
        {UIInterfaceOrientation::LandscapeRight, "l"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.orientation));
        // Clears the application between cases, so the scene and window of the previous
        // orientation do not carry over.
        UIApplication::sharedApplication()->reset();
        auto scene = makeScene();
        auto window = makeWindow(scene);
        scene->setInterfaceOrientation(c.orientation);
        // Lets the rotation take effect before the signals are built from the window.
        pump();
        GADDeviceOrientationSignals signals(window);
        EXPECT_EQ(signals.interfaceOrientation(), c.orientation);
        const Value::Dictionary expected{
            {"u_so", Value(c.so)},
            {"ios_key_window_w", Value(390.0)},
            {"ios_key_window_h", Value(844.0)},
            {"u_sso", Value("any")},
            {"u_w", Value(390.0)},
            {"u_h", Value(844.0)},
        };
        EXPECT_EQ(entries(signals), expected);
    }
}

TEST_F(OrientationSignals, OrientedSizesFollowTheScene) {
    auto scene = makeScene();
    auto window = makeWindow(scene);
    scene->setInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft);
    pump();
    GADDeviceOrientationSignals signals;  // the main window's
    EXPECT_TRUE(signals.orientationLandscape());
    // The oriented sizes swap with the scene, to 844 by 390, while the portrait size keeps its
    // width of 390.
    EXPECT_EQ(signals.standardizedOrientedWindowSize().width, 844);
    EXPECT_EQ(signals.standardizedOrientedWindowSize().height, 390);
    EXPECT_EQ(signals.standardizedPortraitWindowSize().width, 390);
    EXPECT_EQ(signals.standardizedOrientedScreenBounds().size.width, 844);
    EXPECT_EQ(signals.standardizedOrientedScreenBounds().size.height, 390);
    // Gives 390 by 844 even while the scene is in landscape, unlike the oriented screen bounds
    // checked above.
    const CGRect portrait = GADOrientedMainScreenBounds();
    EXPECT_EQ(portrait.size.width, 390);
    EXPECT_EQ(portrait.size.height, 844);
}

TEST_F(OrientationSignals, WindowWithoutSceneIsPortraitWithUnknownOrientation) {
    // No scene means no orientation to read: it is reported as Unknown, "u_so" falls back to "p",
    // and the sizes come from the window's own 300 by 500 frame.
    auto window = std::make_shared<UIWindow>(CGRect{{0, 0}, {300, 500}});
    GADDeviceOrientationSignals signals(window);
    EXPECT_EQ(signals.interfaceOrientation(), UIInterfaceOrientation::Unknown);
    const Value::Dictionary dictionary = entries(signals);
    EXPECT_EQ(dictionary.at("u_so"), Value("p"));
    EXPECT_EQ(dictionary.at("ios_key_window_w"), Value(300.0));
    EXPECT_EQ(dictionary.at("ios_key_window_h"), Value(500.0));
    // A null window is accepted and gives a width of 0. The key is still present, or at() would
    // throw.
    GADDeviceOrientationSignals none(nullptr);
    EXPECT_EQ(entries(none).at("ios_key_window_w"), Value(0.0));
}

TEST_F(OrientationSignals, MaskTexts) {
    struct Case {
        UIInterfaceOrientationMask mask;
        std::optional<std::string> text;
    };
    // At least one portrait and one landscape bit give "any", even if the mask is not complete.
    // Bits of one kind alone give "p" or "l", whether one or both are set, and a mask with neither
    // kind gives no text.
    const Case cases[] = {
        {UIInterfaceOrientationMaskAll, "any"},
        {UIInterfaceOrientationMaskPortraitUpsideDown | UIInterfaceOrientationMaskLandscapeRight, "any"},
        {UIInterfaceOrientationMaskLandscape, "l"},
        {UIInterfaceOrientationMaskLandscapeLeft, "l"},
        {UIInterfaceOrientationMaskPortrait, "p"},
        {UIInterfaceOrientationMaskPortraitUpsideDown, "p"},
        {0, std::nullopt},
        {1, std::nullopt},  // the unknown orientation's bit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GADOrientationMaskSignalString(c.mask), c.text) << c.mask;
    }
}

TEST_F(OrientationSignals, CacheIsRebuiltWhenTheOrientationChangesOrASceneActivates) {
    auto scene = makeScene();
    auto window = makeWindow(scene);
    auto cache = GADDeviceOrientationSignalCache::make();
    // The signals are there as soon as the cache is made, before any pump.
    ASSERT_NE(cache->cachedSignals(), nullptr);
    EXPECT_EQ(cache->cachedSignals()->interfaceOrientation(), UIInterfaceOrientation::Portrait);
    auto first = cache->signalsForWindow(window);
    // Compares pointers: the same object must come back, not an equal one.
    EXPECT_EQ(cache->signalsForWindow(window), first) << "kept per window";

    scene->setInterfaceOrientation(UIInterfaceOrientation::LandscapeRight);
    pump();
    auto rotated = cache->signalsForWindow(window);
    // `first` still owns the old object, so a new one cannot have its address and the pointer
    // comparison is reliable.
    EXPECT_NE(rotated, first);
    EXPECT_EQ(rotated->interfaceOrientation(), UIInterfaceOrientation::LandscapeRight);
    EXPECT_EQ(cache->cachedSignals()->interfaceOrientation(), UIInterfaceOrientation::LandscapeRight);

    // A window made key in another scene becomes the main window once that scene activates.
    auto otherScene = makeScene(UISceneActivationState::ForegroundInactive);
    auto other = makeWindow(otherScene);
    // Making the window is not enough: the main window's signals stay in landscape until the other
    // scene activates.
    EXPECT_EQ(cache->cachedSignals()->interfaceOrientation(), UIInterfaceOrientation::LandscapeRight);
    otherScene->setActivationState(UISceneActivationState::ForegroundActive);
    pump();
    // The newly active scene was never rotated, so the main window's signals go back to portrait.
    EXPECT_EQ(cache->cachedSignals()->interfaceOrientation(), UIInterfaceOrientation::Portrait);
    auto rebuilt = cache->signalsForWindow(window);
    EXPECT_NE(rebuilt, rotated) << "every window is rebuilt";
    // The first window gets a new object although its own scene is still in landscape, so its
    // orientation reads the same as before.
    EXPECT_EQ(rebuilt->interfaceOrientation(), UIInterfaceOrientation::LandscapeRight);
    // A null window still gets a signals object, with the orientation Unknown.
    EXPECT_EQ(cache->signalsForWindow(nullptr)->interfaceOrientation(), UIInterfaceOrientation::Unknown);
}

}  // namespace
