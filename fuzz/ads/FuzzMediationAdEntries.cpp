// An ad configuration's mediation entries and the configuration handed to adapters. Whatever
// the input, the entries agree with the single readers, a watermark is what its text decodes
// to (unused trailing bits aside), a grace time is a finite number, and the lookups answer
// without an error only with a class.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ads/mediation/config/GADMediationAdConfiguration.h"
#include "ads/mediation/config/GADMediationEntries.h"
#include "ads/mediation/render/GADMediationClassLookup.h"
#include "platform/util/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parsed = platform::Value::fromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed || !parsed.value().isDictionary()) return 0;
    const platform::Value::Dictionary& configuration = *parsed.value().asDictionary();

    const GADMediationEntries entries = GADMediationEntriesFromAdConfiguration(configuration);
    if (entries.adapters != GADMediationAdapterNames(configuration)) std::abort();
    if (entries.bidResponse != GADMediationBidResponse(configuration)) std::abort();
    if (entries.data != GADMediationCredentialData(configuration)) std::abort();
    if (!std::isfinite(entries.presentationErrorTimeout)) std::abort();
    if (entries.watermark) {
        const platform::Value* text = parsed.value().find("watermark");
        if (!text || !text->isString() || text->asString()->empty()) std::abort();
        // The last character's unused bits may be set (decoders ignore them): all else is canonical.
        const std::string canonical = platform::base64Encode(std::span<const uint8_t>(*entries.watermark));
        const std::string& given = *text->asString();
        const size_t last = canonical.find_last_not_of('=');
        if (canonical.size() != given.size() || canonical.compare(0, last, given, 0, last) != 0) std::abort();
    }

    GADMediationInterstitialAdConfiguration adapterConfiguration(configuration, nullptr, nullptr, nullptr);
    if (adapterConfiguration.bidResponse() != entries.bidResponse) std::abort();
    if (adapterConfiguration.watermark() != entries.watermark) std::abort();

    std::optional<platform::Error> error;
    const auto adapterClass =
        GADAdapterClassForConfiguration(configuration, &error, {"GADMAdNetworkAdapter", "getBannerWithSize:"});
    if (adapterClass.has_value() == error.has_value()) std::abort();
    std::optional<platform::Error> customEventError;
    const auto customEventClass = GADCustomEventClassFromDictionary(configuration, "GADCustomEventBanner", &customEventError);
    if (customEventClass.has_value() == customEventError.has_value()) std::abort();
    (void)GADAdapterClassNameForConfiguration(adapterClass, configuration);
    return 0;
}
