// Safe-area cache, ad views, colours, pattern-matching values and the "pps" parameter.

#include <gtest/gtest.h>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADPatternMatchingValues.h"
#include "ads/render/util/GADPPSParameters.h"
#include "ads/render/views/GADColors.h"
#include "ads/render/views/GADSafeAreaInsetsCache.h"
#include "ads/render/views/GADView.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIWindow.h"

using platform::Value;

// Exercises small helpers around ad views, most of them plain calls with a compared result. The
// safe-area tests change a window's insets and expect the cache object for that window to follow.
// The view tests cover the size-change notification and touch handling, and the rest cover colour
// conversion, the lookup and joining of configuration values, and the "pps" request parameter. The
// application delegate and GADSettings are shared by the whole process, so tests that change them
// restore them.
TEST(SafeAreaInsetsCache, FollowsTheWindowAfterTheMainThreadHasRun) {
    auto window = std::make_shared<platform::UIWindow>(platform::CGRectMake(0, 0, 390, 844));
    window->setSafeAreaInsets(platform::UIEdgeInsets{47, 0, 34, 0});
    auto cache = GADSafeAreaInsetsCacheForWindow(window);
    // A window has one cache: asking again gives the same object, so callers share its value.
    EXPECT_EQ(GADSafeAreaInsetsCacheForWindow(window), cache);
    EXPECT_EQ(cache->safeAreaInsets(), (platform::UIEdgeInsets{47, 0, 34, 0}));

    window->setSafeAreaInsets(platform::UIEdgeInsets{0, 47, 21, 47});
    EXPECT_EQ(cache->safeAreaInsets(), (platform::UIEdgeInsets{0, 47, 21, 47}));
    // Takes the override away, so the window works out its own insets again. The cache has to
    // follow this change as well.
    window->setSafeAreaInsets(std::nullopt);
    EXPECT_EQ(cache->safeAreaInsets(), window->safeAreaInsets());
}

namespace {

// A window whose safe-area announcements carry something other than insets.
class WindowAnnouncingNoInsets : public platform::UIWindow {
public:
    using platform::UIWindow::UIWindow;
    // Changes only the lookup by key. The typed safeAreaInsets() still returns the real insets, so
    // the two ways of reading now disagree.
    Value valueForKey(std::string_view key) const override {
        if (key == "safeAreaInsets") return Value("not insets");
        return platform::UIWindow::valueForKey(key);
    }
};

}  // namespace

// Shows where the cache reads from. Its first value is the real 47/0/34/0, so it cannot come from
// the overridden key. After a change the value is not insets, and zeros are stored rather than the
// old insets kept.
TEST(SafeAreaInsetsCache, AChangeWithoutInsetsStoresZeroInsets) {
    auto window = std::make_shared<WindowAnnouncingNoInsets>(platform::CGRectMake(0, 0, 390, 844));
    window->setSafeAreaInsets(platform::UIEdgeInsets{47, 0, 34, 0});
    auto cache = GADSafeAreaInsetsCacheForWindow(window);
    EXPECT_EQ(cache->safeAreaInsets(), (platform::UIEdgeInsets{47, 0, 34, 0}));
    window->setSafeAreaInsets(platform::UIEdgeInsets{0, 47, 21, 47});
    EXPECT_EQ(cache->safeAreaInsets(), (platform::UIEdgeInsets{0, 0, 0, 0}));
}

// The frame at (10, 20) of 390 by 844 loses 47 at the top, 5 at the left, 34 at the bottom and 7
// at the right: x = 10 + 5 = 15, y = 20 + 47 = 67, width = 390 - 12 = 378, height = 844 - 81 =
// 763.
TEST(SafeAreaInsetsCache, SafeAreaFrameInsetsTheWindowFrame) {
    auto window = std::make_shared<platform::UIWindow>(platform::CGRectMake(10, 20, 390, 844));
    window->setSafeAreaInsets(platform::UIEdgeInsets{47, 5, 34, 7});
    EXPECT_EQ(GADSafeAreaFrameOfWindow(window), platform::CGRectMake(15, 67, 378, 763));
    // With neither a window given nor a main window to be found, the screen's application frame is
    // the last resort. This has to run before the delegate is set below.
    EXPECT_EQ(GADSafeAreaFrameOfWindow(nullptr), platform::UIScreen::mainScreen()->applicationFrame());

    // Without a window given, the main window's (here the application delegate's window).
    struct WindowDelegate : platform::UIApplicationDelegate {
        std::shared_ptr<platform::UIWindow> main;
        std::shared_ptr<platform::UIWindow> window() const override { return main; }
    };
    auto delegate = std::make_shared<WindowDelegate>();
    delegate->main = window;
    platform::UIApplication::sharedApplication()->setDelegate(delegate);
    EXPECT_EQ(GADSafeAreaFrameOfWindow(nullptr), platform::CGRectMake(15, 67, 378, 763));
    // The application object is shared, so a delegate left in place would give later tests a main
    // window.
    platform::UIApplication::sharedApplication()->setDelegate(nullptr);
}

// A change of 0.4 by 0.5 points stays silent. The next frame is 0.6 wider than that one but a full
// point wider than the original 320, and it is announced once.
TEST(AdViews, SizeChangesOfAWholePointAreAnnouncedAndTouchesFallThrough) {
    auto view = std::make_shared<GADView>(platform::CGRectMake(0, 0, 320, 50), GADEventContext::rootContext());
    int sizeChanges = 0;
    GADObserverCollection observers;
    observers.addObserverForName(kGADAdViewSizeChangeNotification, view, nullptr,
                                 [&](const GADNotification&) { ++sizeChanges; });
    view->setFrame(platform::CGRectMake(0, 0, 320.4, 50.5));
    // Layout is run by hand, since nothing in the test triggers a layout pass; the size is checked
    // there.
    view->layoutSubviews();
    EXPECT_EQ(sizeChanges, 0);
    view->setFrame(platform::CGRectMake(0, 0, 321, 50));
    view->layoutSubviews();
    EXPECT_EQ(sizeChanges, 1);

    auto unclickable =
        std::make_shared<GADUnclickableView>(platform::CGRectMake(0, 0, 100, 100), GADEventContext::rootContext());
    auto button = std::make_shared<platform::UIView>(platform::CGRectMake(10, 10, 20, 20));
    unclickable->addSubview(button);
    // The point lies inside the view but on no subview, so the view does not offer itself and the
    // touch can go to what is behind it.
    EXPECT_EQ(unclickable->hitTest(platform::CGPoint{50, 50}, nullptr), nullptr);
    // (15, 15) falls within the button, which covers 10 to 30 both ways. Subviews can still be
    // hit.
    EXPECT_EQ(unclickable->hitTest(platform::CGPoint{15, 15}, nullptr), button);
}

// Channels are bytes divided by 255: 0x80 is 128 / 255, and 0x33, 0x66 and 0x99 are 0.2, 0.4 and
// 0.6. Leading spaces are skipped, and a digit that is not hexadecimal gives no colour instead of
// black.
TEST(Colors, HexTextsAndPackedValues) {
    EXPECT_EQ(GADColorFromHexString("#FF8000"), platform::UIColor::colorWithRGBA(1, 128 / 255.0, 0, 1));
    EXPECT_EQ(GADColorFromHexString("  #0000ff"), platform::UIColor::colorWithRGBA(0, 0, 1, 1));
    EXPECT_EQ(GADColorFromHexString(""), std::nullopt);
    EXPECT_EQ(GADColorFromHexString("#G12345"), std::nullopt);
    EXPECT_EQ(GADColorWithRGBAHex(0x336699, 0.5), platform::UIColor::colorWithRGBA(0.2, 0.4, 0.6, 0.5));
    // Packs red, green, blue and alpha from the highest byte down. Alpha 0.5 is 127.5 and is cut
    // to 127, hence 7F. GADColorWithRGBAHex above takes three colour bytes and a separate alpha,
    // so this value cannot be passed back to it.
    EXPECT_EQ(GADRGBAHexFromColor(platform::UIColor::colorWithRGBA(1, 0.2, 0.4, 0.5)), 0xFF33667Fu);
}

TEST(PatternMatchingValues, KeyPathsAndTexts) {
    const Value::Dictionary input{
        {"a", Value(Value::Dictionary{{"b", Value(Value::Dictionary{{"c", Value(3)}})}, {"s", Value("x")}})},
        {"list", Value(Value::Array{Value("one"), Value(""), Value("three"), Value(4), Value("toolongtext")})},
        {"map", Value(Value::Dictionary{{"k1", Value("v1")}, {"k2", Value("")}, {"k3", Value(Value::Array{Value("p"), Value("q")})}})},
    };
    // Walks one dictionary level per key: a, then b, then c.
    EXPECT_EQ(GADPatternMatchingEvaluate({"a", "b", "c"}, input), Value(3));
    // "s" holds a text, so there is no level left to step into and the lookup ends without a
    // value.
    EXPECT_EQ(GADPatternMatchingEvaluate({"a", "s", "c"}, input), std::nullopt);
    EXPECT_EQ(GADPatternMatchingEvaluate({"missing"}, input), std::nullopt);
    // An empty path gives no value, not the whole input.
    EXPECT_EQ(GADPatternMatchingEvaluate({}, input), std::nullopt);

    auto list = GADPatternMatchingEvaluate({"list"}, input);
    EXPECT_EQ(GADPatternMatchingValueString(list, "", "", ""), std::optional<std::string>("one,three,4,toolongtext"));
    // The 5 is a length limit that drops longer texts whole instead of cutting them: "three" has
    // exactly five letters and stays, "toolongtext" goes. The 0 after it means no limit on the
    // count, as three entries come through.
    EXPECT_EQ(GADPatternMatchingValueString(list, "|", "", "", {}, 5, 0), std::optional<std::string>("one|three|4"));
    // Here the count is limited to 2. It counts texts that are kept, so "three" still gets in
    // although it is third in the list.
    EXPECT_EQ(GADPatternMatchingValueString(list, ",", "", "", {}, 0, 2), std::optional<std::string>("one,three"));
    // The three separators join, in this order, the items of a list, a key with its value, and one
    // pair with the next: p;q, then k3:p;q, then k1:v1/k3:p;q.
    EXPECT_EQ(GADPatternMatchingValueString(GADPatternMatchingEvaluate({"map"}, input), ";", ":", "/"),
              std::optional<std::string>("k1:v1/k3:p;q"));
    EXPECT_EQ(GADPatternMatchingValueString(GADPatternMatchingEvaluate({"map"}, input), "", "", ""),
              std::optional<std::string>("k1=v1&k3=p,q"));
    // For a dictionary the count limit applies to pairs, so 1 leaves k1 alone.
    EXPECT_EQ(GADPatternMatchingValueString(GADPatternMatchingEvaluate({"map"}, input), "", "", "", {}, 0, 1),
              std::optional<std::string>("k1=v1"));
    EXPECT_EQ(GADPatternMatchingValueString(Value(2.5), "", "", ""), std::optional<std::string>("2.5"));
    EXPECT_EQ(GADPatternMatchingValueString(Value(Value::Array{Value("")}), "", "", ""), std::nullopt);
    EXPECT_EQ(GADPatternMatchingValueString(std::nullopt, "", "", ""), std::nullopt);
    // The result is what the group captured, 42, and not the whole match id=42.
    EXPECT_EQ(GADPatternMatchingValueString(Value("id=42;x"), "", "", "", "id=([0-9]+)"),
              std::optional<std::string>("42"));
    // Only the second alternative matches here, so the first group took no part. The value comes
    // from the group that did.
    EXPECT_EQ(GADPatternMatchingValueString(Value("b=7"), "", "", "", "a=([0-9]+)|b=([0-9]+)"),
              std::optional<std::string>("7"));
    // A pattern that does not match gives no value; the unfiltered text is not used in its place.
    EXPECT_EQ(GADPatternMatchingValueString(Value("none"), "", "", "", "id=([0-9]+)"), std::nullopt);
}

namespace {

class PPSParameter : public ::testing::Test {
protected:
    // Runs after every test of the fixture, failed ones included, so changed settings do not leak
    // into other tests.
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }
    // Wraps the entries the way an ad configuration carries them, under the "extras" key.
    static Value::Dictionary withExtras(Value::Dictionary extras) { return {{"extras", Value(std::move(extras))}}; }
};

}  // namespace

// The default settings map IAB_CONTENT_2_2 to 3 and join its values with a bar: 3=abc1|XY9. The
// hyphen in a-b or the space in "a b" makes a value unusable, and with no value left the result is
// empty instead of a "pps" without content.
TEST_F(PPSParameter, DefaultSettingsKeepLettersAndDigitsOnly) {
    EXPECT_EQ(GADPPSParametersFromAdConfiguration(
                  withExtras({{"IAB_CONTENT_2_2", Value(Value::Array{Value("abc1"), Value("XY9")})}})),
              (Value::Dictionary{{"pps", Value("3=abc1|XY9")}}));
    EXPECT_EQ(GADPPSParametersFromAdConfiguration(withExtras({{"IAB_CONTENT_2_2", Value(Value::Array{Value("a-b")})}})),
              Value::Dictionary{});
    EXPECT_EQ(GADPPSParametersFromAdConfiguration(withExtras({{"IAB_CONTENT_2_2", Value("a b")}})), Value::Dictionary{});
    // Only a text or a list of texts counts. A dictionary is ignored even though its value would
    // pass the pattern.
    EXPECT_EQ(GADPPSParametersFromAdConfiguration(
                  withExtras({{"IAB_CONTENT_2_2", Value(Value::Dictionary{{"k", Value("v")}})}})),
              Value::Dictionary{});
    // Entries are joined with a tilde and the values within one with a bar. Keys without a
    // mapping, such as "unrelated", are skipped without spoiling the others.
    EXPECT_EQ(GADPPSParametersFromAdConfiguration(withExtras({
                  {"IAB_AUDIENCE_1_1", Value("aud7")},
                  {"IAB_CONTENT_2_1", Value(Value::Array{Value("c1"), Value("c2")})},
                  {"unrelated", Value("zzz")},
              })),
              (Value::Dictionary{{"pps", Value("1=aud7~2=c1|c2")}}));
}

TEST_F(PPSParameter, WithoutEntriesOrAUsablePatternThereIsNoParameter) {
    const Value::Dictionary parameters = withExtras({{"IAB_AUDIENCE_1_1", Value("aud7")}});
    // Replaces the key mapping with an empty one, so no entry has a number to go under, although
    // the value itself is fine.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"pps_tx", Value("{}")}});
    EXPECT_EQ(GADPPSParametersFromAdConfiguration(parameters), Value::Dictionary{});
    // Brings the mapping back, so that the next result depends on the pattern alone.
    GADSettings::sharedInstance()->resetToDefaults();
    // An unclosed group does not compile as a regular expression. The parameter is then left out
    // altogether, not sent with unchecked values.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"pps_rg", Value("([unclosed")}});
    EXPECT_EQ(GADPPSParametersFromAdConfiguration(parameters), Value::Dictionary{});
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"pps_rg", Value("")}});
    EXPECT_EQ(GADPPSParametersFromAdConfiguration(parameters), Value::Dictionary{});
}
