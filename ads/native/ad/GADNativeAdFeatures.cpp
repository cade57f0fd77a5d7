/*
 * Fills the feature values in a single pass over two dictionaries. What the server permits comes
 * from C, partly from dictionaries nested in it, while the mute request and the AdChoices position
 * come from O. Nothing is read again later, so a change to either dictionary does not reach an
 * existing object.
 */
#include "ads/native/ad/GADNativeAdFeatures.h"

#include "ads/core/util/GADCollectionHelpers.h"

using platform::Value;

namespace {

// Null covers both a missing key and a value of another type. The result is borrowed from the
// dictionary passed in, so it must not outlive it.
const Value::Dictionary* dictionaryForKey(const Value::Dictionary& dictionary, std::string_view key) {
    const Value* value = GADObjectForKeyOfClass(&dictionary, key, Value::Type::Dictionary);
    return value ? value->asDictionary() : nullptr;
}

}  // namespace

GADNativeAdFeatures::GADNativeAdFeatures(const Value::Dictionary& C, const Value::Dictionary& O) {
    const Value::Dictionary* reporting = dictionaryForKey(C, "allow_pub_event_reporting");
    publisherClickReportingAllowed_ = GADBoolForKey(reporting, "click_reporting");
    publisherTouchReportingAllowed_ = GADBoolForKey(reporting, "touch_reporting");
    publisherImpressionReportingAllowed_ = GADBoolForKey(reporting, "impression_reporting");
    publisherRenderAdChoicesAllowed_ = GADBoolForKey(&C, "allow_pub_rendered_attribution");
    publisherOwnedAdViewAllowed_ = GADBoolForKey(&C, "allow_pub_owned_ad_view");
    customOnePointFiveClickAllowlisted_ = GADBoolForKey(&C, "custom_one_point_five_click_enabled");
    customClickGestureAllowed_ = GADBoolForKey(&C, "allow_custom_click_gesture");
    customMuteThisAdRequested_ = GADBoolForKey(&O, "use_custom_mute");
    if (const Value* validator = GADObjectForKeyOfClass(&C, "native_ad_policy_validator_overlay_url", Value::Type::String)) {
        nativeAdValidatorURL_ = platform::URL::fromString(*validator->asString());
    }
    // An ID of another type than string, such as a bare number, counts as absent and leaves the
    // member empty.
    if (const Value* format = GADObjectForKeyOfClass(&C, "custom_template_id", Value::Type::String)) {
        customFormatID_ = *format->asString();
    }
    // 0 is also the default, so an absent position and an explicit 0 look the same to callers.
    preferredAdChoicesPosition_ = GADIntegerForKey(&O, "preferred_ad_choices_position", 0);
    mediaType_ = GADIntegerForKey(dictionaryForKey(C, "omid_settings"), "media_type", 0);
}
