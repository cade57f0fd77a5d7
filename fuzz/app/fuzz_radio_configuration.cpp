// Configuration documents from the network: decoding never crashes, and a document that decodes
// writes back to one that decodes to the same configuration.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/config/RadioConfiguration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto config = app::RadioConfiguration::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!config.ok()) return 0;
    auto again = app::RadioConfiguration::decode(config->toValue().toJSON());
    if (!again.ok() || !(*again == *config)) std::abort();
    return 0;
}
