// Constants answers of the SDK Core page as live settings: adapter keys go to the adapter store
// only, every stored value is text, and "experiment_ids" is a JSON list of texts.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ads/core/js/GADSDKCoreContext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parsed = platform::Value::fromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed || !parsed->asDictionary()) return 0;
    const auto update = GADSDKCoreConstantsUpdateFromAnswer(*parsed->asDictionary(), true);
    for (const auto& [key, value] : update.adapterSettings) {
        if (key.rfind("adapter:", 0) != 0 || !value.asString()) std::abort();
    }
    for (const auto& [key, value] : update.settings) {
        if (key.rfind("adapter:", 0) == 0 || !value.asString()) std::abort();
    }
    const auto ids = platform::Value::fromJSON(*update.settings.at("experiment_ids").asString());
    if (!ids || !ids->asArray()) std::abort();
    for (const auto& id : *ids->asArray()) {
        if (!id.asString()) std::abort();
    }
    return 0;
}
