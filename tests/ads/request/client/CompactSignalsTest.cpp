// Compact network and screen signals.
#include <gtest/gtest.h>

#include "ads/core/settings/GADSettings.h"
#include "ads/request/client/GADCompactSignals.h"
#include "platform/foundation/Error.h"

using platform::Value;

namespace {

Value::Dictionary parse(const char* json) { return *Value::fromJSON(json).value().asDictionary(); }

TEST(CompactSignalsTest, Network) {
    // A given net wins over the path types: type 2 alone makes "ed", but beside net "cell" it
    // changes nothing. On "wi" the radio is ignored, as the second row shows with WCDMA. net_last
    // and ios_radio_last fill in where the current entries are absent. With no signals at all net
    // is empty and gsb is "4g".
    const struct {
        const char* signals;
        const char* net;
        const char* gsb;
    } cases[] = {
        {R"({"last_net_path_types": [2], "ios_radio": "CTRadioAccessTechnologyWCDMA"})", "ed", "3g"},
        {R"({"last_net_path_types": [1, 2], "ios_radio": "CTRadioAccessTechnologyWCDMA"})", "wi", "wi"},
        {R"({"last_net_path_types": [3]})", "wi", "wi"},
        {R"({"net": "cell", "last_net_path_types": [2], "ios_radio": "CTRadioAccessTechnologyEdge"})", "cell", "ed"},
        {R"({"net_last": "cell", "ios_radio_last": "CTRadioAccessTechnologyLTE"})", "cell", "4g"},
        {R"({"net_last": "cell", "ios_radio_last": "CTRadioAccessTechnologyWCDMA"})", "cell", "3g"},
        {R"({"net": "cell", "ios_radio": "CTRadioAccessTechnologyNRNSA"})", "cell", "4g"},
        {R"({"net": "wi"})", "wi", "wi"},
        {R"({})", "", "4g"},
    };
    for (const auto& c : cases) {
        const auto out = GADCompactNetworkSignals(parse(c.signals));
        // Both entries are compared as one dictionary, so an extra key fails. The outer
        // parentheses keep the preprocessor from splitting the braces at their commas.
        EXPECT_EQ(out, (Value::Dictionary{{"net", Value(c.net)}, {"gsb", Value(c.gsb)}})) << c.signals;
    }
}

TEST(CompactSignalsTest, TheGenerationsComeFromTheSettings) {
    // This test has no fixture, so a destructor restores the defaults on each way out, a failed
    // assertion included.
    struct Reset {
        ~Reset() { GADSettings::sharedInstance()->resetToDefaults(); }
    } reset;
    // gsb_m replaces the default map as a whole and isn't merged into it, and gsb_u serves radios
    // the map lacks. WCDMA, "3g" by default, therefore becomes "5g" here.
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"gsb_m", Value::dictionary({{"CTRadioAccessTechnologyLTE", Value("lte")}})}, {"gsb_u", Value("5g")}});
    const struct {
        const char* radio;
        const char* gsb;
    } cases[] = {
        {"CTRadioAccessTechnologyLTE", "lte"},
        // Not in the settings' map, though in the default one.
        {"CTRadioAccessTechnologyWCDMA", "5g"},
        {"CTRadioAccessTechnologyNRNSA", "5g"},
    };
    for (const auto& c : cases) {
        const auto out = GADCompactNetworkSignals(Value::Dictionary{{"net", Value("cell")}, {"ios_radio", Value(c.radio)}});
        EXPECT_EQ(out, (Value::Dictionary{{"net", Value("cell")}, {"gsb", Value(c.gsb)}})) << c.radio;
    }
}

TEST(CompactSignalsTest, Screen) {
    // u_w and u_h come in as portrait values and are swapped for "l". The landscape key window
    // shows the full path: the screen is 1024 wide when turned, the window's height of 700 is 324
    // less, so the window is used, turned to 700 x 600 and marked with ss_w. The Mac and scene
    // rows use other sizes than the screen but carry no ss_w.
    const struct {
        const char* signals;
        const char* expected;
    } cases[] = {
        {R"({"u_w": 390, "u_h": 844, "u_so": "l"})", R"({"u_w": 844, "u_h": 390, "u_so": "l"})"},
        {R"({"u_w": 390, "u_h": 844, "u_so": "p"})", R"({"u_w": 390, "u_h": 844, "u_so": "p"})"},
        // Split view: 320 points wide on a 768-point portrait screen.
        {R"({"u_w": 768, "u_h": 1024, "u_so": "p", "ios_key_window_w": 320, "ios_key_window_h": 1024})",
         R"({"ss_w": "1", "u_w": 320, "u_h": 1024, "u_so": "p"})"},
        // A scene with multiple scenes wins and is never turned.
        {R"({"u_w": 768, "u_h": 1024, "u_so": "l", "multi_scene": true, "scene_size": {"width": 500, "height": 400}})",
         R"({"u_w": 500, "u_h": 400, "u_so": "l"})"},
        // A scene counts only with multiple scenes.
        {R"({"u_w": 768, "u_h": 1024, "u_so": "p", "scene_size": {"width": 500, "height": 400}})",
         R"({"u_w": 768, "u_h": 1024, "u_so": "p"})"},
        // A 0 x 0 scene falls back to the screen.
        {R"({"u_w": 768, "u_h": 1024, "u_so": "p", "multi_scene": true, "scene_size": {"width": 0, "height": 0}})",
         R"({"u_w": 768, "u_h": 1024, "u_so": "p"})"},
        // On a Mac the key window is used even when not reduced.
        {R"({"u_w": 768, "u_h": 1024, "u_so": "p", "is_ios_on_mac": true, "ios_key_window_w": 700, "ios_key_window_h": 900})",
         R"({"u_w": 700, "u_h": 900, "u_so": "p"})"},
        // Elsewhere a key window within 100 points of the screen is not used.
        {R"({"u_w": 768, "u_h": 1024, "u_so": "p", "ios_key_window_w": 700, "ios_key_window_h": 900})",
         R"({"u_w": 768, "u_h": 1024, "u_so": "p"})"},
        // Landscape compares the heights.
        {R"({"u_w": 768, "u_h": 1024, "u_so": "l", "ios_key_window_w": 600, "ios_key_window_h": 700})",
         R"({"ss_w": "1", "u_w": 700, "u_h": 600, "u_so": "l"})"},
        {R"({})", R"({"u_w": 0, "u_h": 0, "u_so": "p"})"},
    };
    for (const auto& c : cases) {
        // The result is wrapped in a Value so that it can be compared with the parsed JSON and
        // printed on a mismatch.
        const Value out(GADCompactScreenSignals(parse(c.signals)));
        EXPECT_EQ(out, Value::fromJSON(c.expected).value()) << c.signals << " gave " << out.description();
    }
}

TEST(CompactSignalsTest, NarrowerKeyWindow) {
    // The window must be more than 100 points smaller: 768 - 667 = 101 counts, 768 - 668 = 100
    // does not. A screen width of 0 or an absent window gives false. In landscape the heights
    // decide, 1024 - 923 = 101, although both widths are 768.
    const struct {
        const char* signals;
        bool narrower;
    } cases[] = {
        {R"({"u_w": 768, "ios_key_window_w": 667})", true},
        {R"({"u_w": 768, "ios_key_window_w": 668})", false},
        {R"({"u_w": 0, "ios_key_window_w": 320})", false},
        {R"({"u_w": 768})", false},
        {R"({"u_w": 768, "u_h": 1024, "u_so": "l", "ios_key_window_w": 768, "ios_key_window_h": 923})", true},
    };
    for (const auto& c : cases) EXPECT_EQ(GADIsKeyWindowNarrowerThanScreen(parse(c.signals)), c.narrower) << c.signals;
}

}  // namespace
