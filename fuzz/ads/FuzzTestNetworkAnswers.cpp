// The test network's answers as its adapter reads them: a banner creative and a native ad.
// Whatever the input, what is accepted has its required texts and only http(s) URLs.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "adapters/testnetwork/TestNetworkCreative.h"
#include "adapters/testnetwork/TestNetworkNativeCreative.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto creative = testnetwork::creativeFromAnswer(text)) {
        if (creative->html.empty() || !testnetwork::isWebURL(creative->impressionURL) ||
            !testnetwork::isWebURL(creative->clickURL)) {
            std::abort();
        }
    }
    if (auto native = testnetwork::nativeCreativeFromAnswer(text)) {
        if (native->headline.empty()) std::abort();
        for (const std::string* url : {&native->iconURL, &native->imageURL, &native->impressionURL, &native->clickURL}) {
            if (!testnetwork::isWebURL(*url)) std::abort();
        }
        for (const auto* optional : {&native->body, &native->callToAction, &native->advertiser}) {
            if (optional->has_value() && (*optional)->empty()) std::abort();
        }
    }
    return 0;
}
