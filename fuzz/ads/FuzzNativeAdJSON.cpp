// The native ad JSON readers: the ad type, features, images, attribution, mute reasons and the
// mediated loader options. Whatever the input, they answer, and what they answer keeps its rules.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/ad/GADMuteThisAdReason.h"
#include "ads/native/ad/GADNativeAdAttribution.h"
#include "ads/native/ad/GADNativeAdFeatures.h"
#include "ads/native/ad/GADNativeAdImage.h"
#include "ads/native/options/GADAdLoaderOptionsFromMediationDictionary.h"
#include "platform/foundation/Error.h"

using platform::Value;

// The shape of the parsed JSON picks the readers: an object goes to each single-ad reader in turn,
// an array to the two list readers, and any other value passes with nothing checked. A reader may
// decline with an empty optional; an answer that breaks its rule aborts, which the fuzzer reports
// as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parsed = Value::fromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed) return 0;
    const Value& value = parsed.value();

    if (const Value::Dictionary* dictionary = value.asDictionary()) {
        const auto type = GADInternalNativeAd::adTypeFromSingleNativeAdConfiguration(*dictionary);
        if (type && *type != "3" && *type != "6") std::abort();
        // Construction alone is the test here, with one dictionary serving as both arguments.
        GADNativeAdFeatures features(*dictionary, *dictionary);
        (void)features;
        if (auto image = GADNativeAdImage::fromDictionary(*dictionary)) {
            if (!image->imageURL()) std::abort();
            const double ratio = image->aspectRatio();
            // NaN needs its own test because NaN != 0 is true. With a height of 0.5, a ratio of 0
            // or NaN passes and 2.0 aborts.
            if (!std::isnan(ratio) && ratio != 0 && dictionary->count("height") &&
                dictionary->at("height").doubleValue() < 1.0) {
                std::abort();
            }
        }
        GADNativeAdAttribution attribution(*dictionary, {});
        if (!dictionary->count("text") && !attribution.text().empty()) std::abort();
        if (auto reason = GADMuteThisAdReason::fromDictionary(*dictionary)) (void)reason->muteThisAdURL().absoluteString();
        if (auto options = GADAdLoaderOptionsFromMediationDictionary(*dictionary)) {
            // Having no options must come back as an empty optional, not as an empty list.
            if (options->empty() || options->size() > 4) std::abort();
            for (const auto& option : *options) (void)option->requestParameters();
        }
    }
    if (const Value::Array* array = value.asArray()) {
        if (auto images = GADNativeAdImagesFromDictionaries(*array)) {
            // Entries may be dropped but not added, so for an empty array any list at all aborts.
            if (images->empty() || images->size() > array->size()) std::abort();
        }
        if (auto reasons = GADMuteThisAdReasonsFromArray(*array)) {
            if (reasons->empty() || reasons->size() > array->size()) std::abort();
        }
    }
    return 0;
}
