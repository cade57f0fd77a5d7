/*
 * Reads banner sizes from the first entry of a size list in the ad configuration; both list
 * readers share one lookup, and the view variant builds on the container one.
 */
#include "ads/render/renderers/GADServerResponseSizes.h"

#include "ads/core/util/GADCollectionHelpers.h"
#include "platform/ui/kit/UIView.h"

namespace {

GADAdSize firstSize(const platform::Value::Dictionary& adConfiguration, const char* key) {
    auto found = adConfiguration.find(key);
    const platform::Value::Array* list = found == adConfiguration.end() ? nullptr : found->second.asArray();
    // Null for a missing list, an empty list or a first entry that is not a dictionary. Later
    // entries are never looked at.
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

platform::CGSize GADContainerSizeForView(const platform::Value::Dictionary& adConfiguration, const platform::UIView& view) {
    platform::CGSize size = GADContainerSizeFromServerResponse(adConfiguration).size;
    // Only the height is replaced: a configured 320 x 50 with a view frame of 300 x 250 gives 320
    // x 250. The view needs its final frame before this call.
    if (GADBoolForKey(&adConfiguration, "use_third_party_container_height")) size.height = view.frame().size.height;
    return size;
}
