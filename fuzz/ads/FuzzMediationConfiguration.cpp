// The mediation entries of the remote configuration: adapter set-up data, credentials, the ad
// unit bidding settings, and the test network's bidding tokens. Whatever the input, what is read
// holds only known formats and non-empty settings, and a token made from what a token reader
// accepted reads back to the same fields.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "adapters/testnetwork/TestNetworkToken.h"
#include "ads/mediation/registry/GADMediationServerConfiguration.h"
#include "ads/mediation/registry/GADRTBAdapterManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto fields = testnetwork::readToken(text)) {
        auto again = testnetwork::readToken(testnetwork::makeToken(fields->appKey, fields->placement));
        if (!again || again->appKey != fields->appKey || again->placement != fields->placement) std::abort();
    }
    auto parsed = platform::Value::fromJSON(text);
    if (!parsed) return 0;
    if (const auto* dictionary = parsed->asDictionary()) {
        GADMediationServerConfiguration configuration(*dictionary);
        for (const auto& credentials : configuration.credentials()) {
            if (credentials->format() < 0 || credentials->format() == 5 || credentials->format() > 6) std::abort();
        }
    }
    if (const auto* array = parsed->asArray()) {
        for (bool keep : {true, false}) {
            const auto tables = GADRTBAdapterManager::readAdUnitSettings(*array, keep);
            for (const auto& [name, units] : tables.credentials) {
                for (const auto& [unit, formats] : units) {
                    if (unit.empty()) std::abort();
                    for (const auto& [format, list] : formats) {
                        for (const auto& credentials : list) {
                            if (credentials->settings().empty()) std::abort();
                        }
                    }
                }
            }
        }
    }
    return 0;
}
