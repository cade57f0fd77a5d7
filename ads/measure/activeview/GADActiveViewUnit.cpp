/*
 * Builds the ordered key/value unit that describes an ad and writes it as JSON text. A builder
 * function reads rectangles and flags out of a loosely typed dictionary, turns each rectangle into
 * an edge box and stores the results through set(), whose call order becomes the key order of the
 * text. Missing or mistyped geometry becomes zero boxes or empty lists, so a sparse input still
 * gives a complete set of box keys. Serialization is the step that can fail, and then it gives no
 * text at all.
 */
#include "ads/measure/activeview/GADActiveViewUnit.h"

#include <algorithm>

#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/settings/GADSettingsDefaultValues.h"
#include "ads/core/util/GADJSON.h"

namespace {

// The JSON text of one value (any kind), through the array writer, which takes every kind; none
// for a value JSON cannot hold (a number that is not finite, data, a date).
std::optional<std::string> JSONText(const platform::Value& value, platform::Error* error) {
    // The one-element array is written and its brackets are cut off: 5 becomes [5] and then 5, and
    // the string a becomes ["a"] and then "a" with its quotes. That is why two characters are
    // taken from the length.
    std::optional<std::string> text = GADJSONStringFromObject(platform::Value(platform::Value::Array{value}), error);
    if (!text) return std::nullopt;
    return text->substr(1, text->size() - 2);
}

const platform::Value* entry(const platform::Value::Dictionary& dictionary, std::string_view key) {
    auto found = dictionary.find(key);
    return found == dictionary.end() ? nullptr : &found->second;
}

// The key that receives this list is set even when there are no rectangles, because a null or
// non-array input gives an empty array. An element that is not a dictionary becomes a zero box
// instead of being skipped, so box positions match the input positions.
platform::Value::Array boxesOf(const platform::Value* rectangles) {
    platform::Value::Array boxes;
    if (!rectangles || !rectangles->isArray()) return boxes;
    for (const platform::Value& rectangle : *rectangles->asArray()) {
        boxes.emplace_back(GADActiveViewBox(GADActiveViewRectFromValue(&rectangle)));
    }
    return boxes;
}

// Flags travel as the strings "1" and "0", not as JSON booleans; a missing value counts as "0".
platform::Value flagText(const platform::Value* value) { return platform::Value(value && value->boolValue() ? "1" : "0"); }

}  // namespace

// Setting an existing key replaces its value where it stands, so the key keeps its first position
// and stays unique. The search is linear over the entries.
void GADActiveViewUnit::set(std::string key, platform::Value value) {
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& pair) { return pair.first == key; });
    if (found != entries_.end()) {
        found->second = std::move(value);
    } else {
        entries_.emplace_back(std::move(key), std::move(value));
    }
}

// The pointer refers into the entry vector, so a later set() that adds a key can leave it
// dangling; use it before changing the unit.
const platform::Value* GADActiveViewUnit::find(std::string_view key) const {
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& pair) { return pair.first == key; });
    return found == entries_.end() ? nullptr : &found->second;
}

platform::Value::Dictionary GADActiveViewUnit::dictionary() const {
    return platform::Value::Dictionary(entries_.begin(), entries_.end());
}

// The object is assembled by hand because going through dictionary() would lose the key order.
// Entries a=1 and b="x" give {"units":[{"a":1,"b":"x"}]}, and a unit without entries gives
// {"units":[{}]}. One value that cannot be written abandons the whole text, so a partial unit is
// never returned.
std::optional<std::string> GADActiveViewUnit::unitsJSONString(platform::Error* error) const {
    std::string text = "{\"units\":[{";
    for (size_t index = 0; index < entries_.size(); ++index) {
        auto value = JSONText(entries_[index].second, error);
        if (!value) return std::nullopt;
        if (index > 0) text += ",";
        // The key goes through the same writer as the value, which quotes and escapes it.
        text += *JSONText(platform::Value(entries_[index].first), error) + ":" + *value;
    }
    return text + "}]}";
}

// Turns origin and size into edges: x 10, y 20, width 300, height 50 gives top 20, bottom 70, left
// 10, right 310.
platform::Value::Dictionary GADActiveViewBox(const platform::CGRect& rect) {
    return {{"top", platform::Value(rect.origin.y)},
            {"bottom", platform::Value(rect.origin.y + rect.size.height)},
            {"left", platform::Value(rect.origin.x)},
            {"right", platform::Value(rect.origin.x + rect.size.width)}};
}

// Absent fields read as 0, so a dictionary with only a width and height sits at the origin.
// Standardizing keeps top above bottom in the box made from it: x 100 with width -30 becomes x 70
// with width 30.
platform::CGRect GADActiveViewRectFromValue(const platform::Value* value) {
    if (!value || !value->isDictionary()) return platform::CGRectZero;
    const platform::Value::Dictionary& dictionary = *value->asDictionary();
    auto number = [&](const char* key) {
        const platform::Value* found = entry(dictionary, key);
        return found ? found->doubleValue() : 0.0;
    };
    // A negative size counts from the far edge.
    platform::CGRect rect = platform::CGRectStandardize({{number("x"), number("y")}, {number("width"), number("height")}});
    return rect;
}

// The order of the set() calls here is the order of keys in the JSON, so moving a line changes the
// output. The configuration and the done reason are left out entirely when they do not apply,
// while the boxes and flags are written even when the viewability dictionary lacks them.
GADActiveViewUnit GADActiveViewUnitWithViewability(const platform::Value::Dictionary& viewability,
                                                   const GADActiveViewUnitFacts& facts) {
    GADActiveViewUnit unit;
    unit.set("scrollableContainerBoxes", platform::Value(boxesOf(entry(viewability, "scrollable_containers_bounds"))));
    unit.set("adBox", platform::Value(GADActiveViewBox(GADActiveViewRectFromValue(entry(viewability, "view_bounds")))));
    unit.set("globalVisibleBox",
             platform::Value(GADActiveViewBox(GADActiveViewRectFromValue(entry(viewability, "view_visible_bounds")))));
    unit.set("viewBox", platform::Value(GADActiveViewBox(GADActiveViewRectFromValue(entry(viewability, "window_bounds")))));
    unit.set("isSubViewOfVisibleWindow", flagText(entry(viewability, "view_is_subview_visible_window")));
    unit.set("isVisible", flagText(entry(viewability, "visible")));
    unit.set("viraVersion", platform::Value(kGADSDKRequestIdentifier));
    unit.set("adFormat", platform::Value(facts.adFormat));
    if (facts.activeViewConfiguration) unit.set("activeViewJSON", platform::Value(*facts.activeViewConfiguration));
    // Read while the unit is being built, so it marks the time of this call and not the time the
    // viewability was measured.
    unit.set("timestamp", platform::Value(GADMillisecondsSinceBoot()));
    unit.set("hashCode", platform::Value(facts.hashCode));
    if (facts.unloaded) unit.set("doneReasonCode", platform::Value("u"));
    unit.set("appMuted", platform::Value(facts.appMuted));
    unit.set("appVolume", platform::Value(facts.appVolume));
    unit.set("isAnalyticsLoggingEnabled", platform::Value(facts.analyticsLoggingEnabled));
    // These entries go through set(), so a key already present takes the merged value but keeps
    // its earlier position, and new keys follow at the end.
    if (facts.mainThreadParameters) {
        for (const auto& [key, value] : facts.mainThreadParameters->entries()) unit.set(key, value);
    }
    return unit;
}

// Uses the same two source keys as the full unit but carries no timestamp, flags or hash code, so
// it holds geometry alone.
GADActiveViewUnit GADActiveViewScrollUnit(const platform::Value::Dictionary& scrollInfo) {
    GADActiveViewUnit unit;
    unit.set("scrollableContainerBoxes", platform::Value(boxesOf(entry(scrollInfo, "scrollable_containers_bounds"))));
    unit.set("adBox", platform::Value(GADActiveViewBox(GADActiveViewRectFromValue(entry(scrollInfo, "view_bounds")))));
    return unit;
}
