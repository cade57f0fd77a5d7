/*
 * Turns the server's badge dictionary into a font, two colours and a text that a view can use
 * directly. The constructor settles each colour separately, so one may come from the dictionary
 * and the other from the settings.
 */
#include "ads/native/ad/GADNativeAdAttribution.h"

#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/render/views/GADColors.h"

using platform::Value;

namespace {

// A colour short of a component is dropped whole instead of being mixed with defaults; only alpha
// may be left out.
std::optional<platform::UIColor> colorFromDictionary(const Value::Dictionary& dictionary, std::string_view key) {
    const Value* value = GADObjectForKeyOfClass(&dictionary, key, Value::Type::Dictionary);
    if (!value) return std::nullopt;
    const Value::Dictionary* color = value->asDictionary();
    for (const char* component : {"r", "g", "b"}) {
        if (!GADObjectForKeyOfClass(color, component, Value::Type::Double)) return std::nullopt;
    }
    // Channels are scaled to 0-1 while alpha already is: r 255, g 51, b 0 without "a" gives 1.0,
    // 0.2, 0.0 at alpha 1.0.
    return platform::UIColor::colorWithRGBA(GADDoubleForKey(color, "r", 0) / 255.0, GADDoubleForKey(color, "g", 0) / 255.0,
                                            GADDoubleForKey(color, "b", 0) / 255.0, GADDoubleForKey(color, "a", 1.0));
}

platform::UIColor colorFromSetting(std::string_view key) {
    const int64_t rgb = GADSettings::sharedInstance()->longLongForKey(key);
    return GADColorWithRGBAHex(static_cast<uint32_t>(rgb), 1.0);
}

}  // namespace

// The argument of value_or is evaluated first, so both settings are read even when the dictionary
// gives both colours.
GADNativeAdAttribution::GADNativeAdAttribution(const Value::Dictionary& dictionary, GADNativeAdImages icons)
    : icons_(std::move(icons)),
      font_(platform::UIFont::systemFontOfSize(GADDoubleForKey(&dictionary, "text_size", 12.0))),
      textColor_(colorFromDictionary(dictionary, "text_color").value_or(colorFromSetting("native_attribution_text_color_rgb"))),
      backgroundColor_(
          colorFromDictionary(dictionary, "bg_color").value_or(colorFromSetting("native_attribution_background_color_rgb"))) {
    // Without a string under "text" the badge text stays empty.
    if (const Value* text = GADObjectForKeyOfClass(&dictionary, "text", Value::Type::String)) text_ = *text->asString();
}
