// The parameters of native clicks from outside: a click notification's user info and the native
// ad page's unconfirmed-click reply, and the click dictionary built from them.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/monitor/GADNativeAdClickAndImpressionMonitor.h"
#include "ads/native/monitor/GADNativeClickParameters.h"
#include "platform/foundation/Error.h"

using platform::Value;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parsed = Value::fromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed) return 0;
    const Value::Dictionary* dictionary = parsed.value().asDictionary();
    if (!dictionary) return 0;

    (void)GADNativeUnconfirmedClickFromParameters(dictionary);
    auto click = GADNativeClickFromUserInfo(*dictionary);
    if (!click) return 0;
    static const auto ad =
        std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), "6", GADNativeAdFeatures{});
    const Value::Dictionary built = GADNativeClickDictionary(*ad, click->assetName, click->clickType, 1.8e9);
    if (built.size() != 10 || built.at("asset") != Value(click->assetName)) std::abort();
    if (built.at("is_custom_click_gesture") != Value(click->clickType == 2)) std::abort();
    return 0;
}
