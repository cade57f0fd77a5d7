/*
 * Reduces network and screen entries to the short values a request carries, with no state beyond
 * the settings it reads. The network part settles on a class first and looks up a radio generation
 * only when that class is not "wi". The screen part picks one size from the scene, the key window
 * or the screen, then turns it to match the orientation unless the scene supplied it.
 */
#include "ads/request/client/GADCompactSignals.h"

#include <algorithm>

#include "ads/core/settings/GADSettings.h"

using platform::Value;

namespace {

const Value* valueAt(const Value::Dictionary& in, std::string_view key) {
    const auto found = in.find(key);
    return found == in.end() ? nullptr : &found->second;
}

std::string textAt(const Value::Dictionary& in, std::string_view key) {
    const Value* value = valueAt(in, key);
    return value && value->isString() ? value->stringValue() : std::string();
}

// Zero stands for a missing or non-numeric entry, so the size checks below read it as unknown.
double numberAt(const Value::Dictionary& in, std::string_view key) {
    const Value* value = valueAt(in, key);
    return value && value->isNumber() ? value->doubleValue() : 0;
}

bool flagAt(const Value::Dictionary& in, std::string_view key) {
    const Value* value = valueAt(in, key);
    return value && value->isNumber() && value->boolValue();
}

bool pathTypesHold(const Value::Dictionary& signals, int64_t type) {
    const Value* types = valueAt(signals, "last_net_path_types");
    if (!types || !types->isArray()) return false;
    return std::any_of(types->asArray()->begin(), types->asArray()->end(),
                       [type](const Value& item) { return item.isNumber() && item.integerValue() == type; });
}

}  // namespace

Value::Dictionary GADCompactNetworkSignals(const Value::Dictionary& signals) {
    std::string net = textAt(signals, "net");
    if (net.empty()) net = textAt(signals, "net_last");
    // Path types 1 and 3 override any collected text, while type 2 only fills in an empty one.
    if (pathTypesHold(signals, 1) || pathTypesHold(signals, 3)) {
        net = "wi";
    } else if (net.empty() && pathTypesHold(signals, 2)) {
        net = "ed";
    }
    Value::Dictionary out{{"net", Value(net)}};
    if (net == "wi") {
        out["gsb"] = Value("wi");
        return out;
    }
    std::string radio = textAt(signals, "ios_radio");
    if (radio.empty()) radio = textAt(signals, "ios_radio_last");
    const auto& settings = GADSettings::sharedInstance();
    const Value::Dictionary generations = settings->dictionaryForKey("gsb_m");
    const Value* generation = valueAt(generations, radio);
    // A radio that the "gsb_m" map does not give a text for gets the "gsb_u" setting.
    out["gsb"] = generation && generation->isString() ? *generation : Value(settings->stringForKey("gsb_u"));
    return out;
}

bool GADIsKeyWindowNarrowerThanScreen(const Value::Dictionary& signals) {
    const bool landscape = textAt(signals, "u_so") == "l";
    const double screen = numberAt(signals, landscape ? "u_h" : "u_w");
    const double window = numberAt(signals, landscape ? "ios_key_window_h" : "ios_key_window_w");
    // Without both widths no comparison is possible, and the window counts as not reduced.
    if (numberAt(signals, "u_w") == 0 || numberAt(signals, "ios_key_window_w") == 0) return false;
    // For a screen of 1024, a window of 900 is below 924 and counts as narrower; one of 924 does
    // not.
    return window < screen - 100;
}

Value::Dictionary GADCompactScreenSignals(const Value::Dictionary& signals) {
    Value::Dictionary out;
    const bool reduced = GADIsKeyWindowNarrowerThanScreen(signals);
    if (reduced) out["ss_w"] = Value("1");

    double width = numberAt(signals, "u_w");
    double height = numberAt(signals, "u_h");
    bool sceneChosen = false;
    const Value* scene = valueAt(signals, "scene_size");
    const double sceneWidth = scene && scene->find("width") && scene->find("width")->isNumber() ? scene->find("width")->doubleValue() : 0;
    const double sceneHeight =
        scene && scene->find("height") && scene->find("height")->isNumber() ? scene->find("height")->doubleValue() : 0;
    const double windowWidth = numberAt(signals, "ios_key_window_w");
    const double windowHeight = numberAt(signals, "ios_key_window_h");
    if (sceneWidth > 0 && sceneHeight > 0 && flagAt(signals, "multi_scene")) {
        width = sceneWidth;
        height = sceneHeight;
        sceneChosen = true;
    } else if (windowWidth > 0 && windowHeight > 0 && (flagAt(signals, "is_ios_on_mac") || reduced)) {
        width = windowWidth;
        height = windowHeight;
    }
    // Screen and window sizes are swapped for any orientation but "p", a missing one included,
    // while a scene size is used as it is. A 390 by 844 screen in "l" becomes 844 by 390, from
    // which "u_so" below comes out as "l" again; a square gives "p".
    if (!sceneChosen && textAt(signals, "u_so") != "p") std::swap(width, height);
    out["u_w"] = Value(width);
    out["u_h"] = Value(height);
    out["u_so"] = Value(height >= width ? "p" : "l");
    return out;
}
