/*
 * Copies the recognised native ad signals into a zeroed nanopb struct on the stack and returns the
 * encoded message as text. encodeSignals first checks the setting and the ad types, then fills the
 * struct field by field, and GADEncodeMessageToText does the rest. The struct holds no text
 * itself: the orientation stays in a member of the encoder, and the message points at it until the
 * encoding call returns.
 */
#include "ads/request/client/GADNativeAdOptionsProtoEncoder.h"

#include "GADClientSideProtos.pb.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/client/GADNanopbEncoding.h"

using platform::Value;

namespace {

const Value* valueAt(const Value::Dictionary& in, std::string_view key) {
    const auto found = in.find(key);
    return found == in.end() ? nullptr : &found->second;
}

// Only a number can be true here: a missing key or a text such as "1" gives false.
bool isTrue(const Value::Dictionary& in, std::string_view key) {
    const Value* value = valueAt(in, key);
    return value && value->isNumber() && value->boolValue();
}

// Accepts null, so the result of valueAt can be passed straight in. Items that are not text are
// skipped.
bool holds(const Value* array, std::string_view text) {
    if (!array || !array->isArray()) return false;
    for (const Value& item : *array->asArray()) {
        if (item.isString() && item.stringValue() == text) return true;
    }
    return false;
}

// Present with the value true only when true, so false and absent look the same on the wire.
void setWhenTrue(bool& has, bool& field, bool value) {
    // nanopb writes an optional field only when its has_ flag is set, so returning early on a
    // zeroed struct leaves the field out of the record.
    if (!value) return;
    has = true;
    field = true;
}

}  // namespace

std::optional<std::string> GADNativeAdOptionsProtoEncoder::encodeSignals(const Value::Dictionary& signals) {
    const Value* adTypes = valueAt(signals, "ad_types");
    if (!GADSettings::sharedInstance()->boolForKey("en_nao") || !holds(adTypes, "native")) return std::nullopt;

    NativeAdOptions options = NativeAdOptions_init_zero;
    if (const Value* video = valueAt(signals, "video"); video && video->isDictionary()) {
        const auto& map = *video->asDictionary();
        auto& out = options.video;
        // Set as soon as the dictionary exists, so a video map with no true entry still writes an
        // empty submessage.
        options.has_video = true;
        setWhenTrue(out.has_start_muted, out.start_muted, isTrue(map, "startMuted"));
        setWhenTrue(out.has_click_to_expand_requested, out.click_to_expand_requested, isTrue(map, "clickToExpandRequested"));
        setWhenTrue(out.has_custom_controls_requested, out.custom_controls_requested, isTrue(map, "customControlsRequested"));
    }
    setWhenTrue(options.has_multiple_images, options.multiple_images, isTrue(signals, "multiple_images"));
    setWhenTrue(options.has_use_custom_mute, options.use_custom_mute, isTrue(signals, "use_custom_mute"));
    // Unlike the booleans, the position is written whenever its key is present, so a position of 0
    // can be told from no position.
    if (const Value* position = valueAt(signals, "preferred_ad_choices_position")) {
        options.has_preferred_ad_choices_position = true;
        options.preferred_ad_choices_position = static_cast<int32_t>(position->integerValue());
    }
    setWhenTrue(options.has_disable_image_loading, options.disable_image_loading, isTrue(signals, "disable_image_loading"));
    if (const Value* orientation = valueAt(signals, "native_media_orientation"); orientation && orientation->isString() &&
                                                                                   !orientation->stringValue().empty()) {
        mediaOrientation_ = orientation->stringValue();
        GADSetStringCallback(options.native_media_orientation, mediaOrientation_);
    }
    // One lookup feeds both fields, so they agree: "native" with "banner" sets both, "native"
    // alone leaves both out.
    const bool banner = holds(adTypes, "banner");
    setWhenTrue(options.has_banner_in_ad_types, options.banner_in_ad_types, banner);
    setWhenTrue(options.has_banner_in_ad_types_again, options.banner_in_ad_types_again, banner);
    const Value* direction = valueAt(signals, "sccg_dir");
    // A direction of any value is enough to write the gesture. With "sccg_dir" 0 and no "sccg_tap"
    // it holds swipe_direction 0 alone; with only a true "sccg_tap" it holds taps_allowed alone.
    if (direction || isTrue(signals, "sccg_tap")) {
        options.has_custom_click_gesture = true;
        if (direction) {
            options.custom_click_gesture.has_swipe_direction = true;
            options.custom_click_gesture.swipe_direction = static_cast<int32_t>(direction->integerValue());
        }
        setWhenTrue(options.custom_click_gesture.has_taps_allowed, options.custom_click_gesture.taps_allowed,
                    isTrue(signals, "sccg_tap"));
    }
    return GADEncodeMessageToText(NativeAdOptions_fields, &options);
}
