/*
 * Turns the server's JSON answer into a creative, or into none when it is not an object, has no
 * headline or has a URL that isWebURL refuses.
 */
#include "adapters/testnetwork/TestNetworkNativeCreative.h"

#include "adapters/testnetwork/TestNetworkCreative.h"

namespace testnetwork {

namespace {

// An empty text counts as absent, so the ad never offers the SDK an empty body, call to action or
// advertiser.
std::optional<std::string> optionalText(const platform::Value::Dictionary& answer, const char* key) {
    std::string text = textAt(answer, key);
    return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
}

}  // namespace

std::optional<NativeCreative> nativeCreativeFromAnswer(std::string_view body) {
    auto parsed = platform::Value::fromJSON(body);
    if (!parsed || !parsed.value().isDictionary()) return std::nullopt;
    const platform::Value::Dictionary& answer = *parsed.value().asDictionary();
    NativeCreative creative{textAt(answer, "headline"),   optionalText(answer, "body"),
                            optionalText(answer, "call_to_action"), optionalText(answer, "advertiser"),
                            textAt(answer, "icon_url"),   textAt(answer, "image_url"),
                            textAt(answer, "impression_url"), textAt(answer, "click_url")};
    if (creative.headline.empty()) return std::nullopt;
    // One refused URL drops the whole ad, while a missing optional text does not.
    for (const std::string* url : {&creative.iconURL, &creative.imageURL, &creative.impressionURL, &creative.clickURL}) {
        if (!isWebURL(*url)) return std::nullopt;
    }
    return creative;
}

}  // namespace testnetwork
