#include "ads/render/renderers/GADServerResponseSizes.h"

namespace {

GADAdSize firstSize(const platform::Value::Dictionary& adConfiguration, const char* key) {
    auto found = adConfiguration.find(key);
    const platform::Value::Array* list = found == adConfiguration.end() ? nullptr : found->second.asArray();
    const platform::Value::Dictionary* first = list && !list->empty() ? list->front().asDictionary() : nullptr;
    return GADAdSizeFromDictionary(first);
}

}  // namespace

GADAdSize GADAdSizeFromServerResponse(const platform::Value::Dictionary& adConfiguration) {
    return firstSize(adConfiguration, "ad_sizes");
}

GADAdSize GADContainerSizeFromServerResponse(const platform::Value::Dictionary& adConfiguration) {
    return firstSize(adConfiguration, "container_sizes");
}
