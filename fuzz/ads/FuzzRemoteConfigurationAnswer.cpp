// The application configuration the SDK Core page fetches from the ad servers, as JSON text:
// no answer is both refused and accepted, and an accepted one carries status 1 and a numeric
// time to live. Accepted ones are stored under a temporary data root.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ads/request/load/GADRemoteConfigurationAnswer.h"
#include "platform/foundation/FileLocations.h"

namespace {
struct Fixture {
    platform::TemporaryDataRoot root;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    auto answer = platform::Value::fromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!answer.ok()) return 0;
    const GADRemoteConfigurationOutcome outcome = GADProcessRemoteConfigurationAnswer(answer.value(), std::nullopt);
    if (outcome.error && outcome.configuration) std::abort();
    if (!outcome.configuration) return 0;
    const auto& configuration = *outcome.configuration;
    const auto status = configuration.find("status");
    const auto ttl = configuration.find("cache_ttl_sec");
    if (status == configuration.end() || !status->second.isNumber() || status->second.integerValue() != 1) std::abort();
    if (ttl == configuration.end() || !ttl->second.isNumber()) std::abort();
    return 0;
}
