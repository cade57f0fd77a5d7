// Naming of URLs that creatives send. Every URL gets a name except opaque raru URLs; a raru name
// starts with the action prefix and every other name with the action-URL prefix.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ads/render/actions/GADActionNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<platform::URL> url =
        platform::URL::fromString(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!url) return 0;
    static const std::set<std::string> schemes{"deeplink+", "sms", "mailto", "passback"};
    std::optional<std::string> name = GADActionNotificationNameForURL(*url, schemes);
    const std::string scheme = GADLowercasedASCII(url->scheme().value_or(""));
    const std::string_view prefix = scheme == "raru" ? kGADActionReceivedPrefix : kGADActionURLReceivedPrefix;
    if (!name) {
        if (scheme != "raru") std::abort();
        return 0;
    }
    if (name->rfind(prefix, 0) != 0) std::abort();
    return 0;
}
