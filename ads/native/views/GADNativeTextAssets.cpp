/*
 * Copies the typed text fields and the rating one by one from the response, then rewrites the
 * copied headline if the test label applies.
 */
#include "ads/native/views/GADNativeTextAssets.h"

#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADCollectionHelpers.h"

using namespace platform;

void GADCopyNativeTextAssets(Value::Dictionary& assets, const Value::Dictionary& nativeResponse) {
    for (const char* key : {"headline", "call_to_action", "body", "store", "price", "advertiser"}) {
        // A key that is missing or not a string leaves whatever assets already held under it.
        if (const Value* text = GADObjectForKeyOfClass(&nativeResponse, key, Value::Type::String)) assets[key] = *text;
    }
    if (auto rating = nativeResponse.find("rating"); rating != nativeResponse.end() && rating->second.isNumber()) {
        assets["star_rating"] = Value(rating->second.doubleValue());
    }
    // Looked up only after the copying, so that it finds the headline just inserted. With no
    // test_label_text in the response, "Shoes" becomes "Test mode: Shoes"; an ad without a
    // headline gets no label.
    const auto headline = assets.find("headline");
    if (GADBoolForKey(&nativeResponse, "render_test_label") &&
        GADSettings::sharedInstance()->boolForKey("gads:nativeTestAdLabel:enabled") && headline != assets.end()) {
        const Value* label = GADObjectForKeyOfClass(&nativeResponse, "test_label_text", Value::Type::String);
        headline->second = Value((label ? label->stringValue() : std::string("Test mode")) + ": " +
                                 headline->second.stringValue());
    }
}
