/*
 * Turns the "native" and "video" dictionaries under the configuration's "options" back into typed
 * option objects, adding a section's objects when that section is present.
 */
#include "ads/native/options/GADAdLoaderOptionsFromMediationDictionary.h"

#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/native/options/GADNativeAdImageAdLoaderOptions.h"
#include "ads/native/options/GADNativeAdViewAdOptions.h"
#include "ads/request/loader/GADMultipleAdsAdLoaderOptions.h"
#include "ads/video/controller/GADVideoOptions.h"

using platform::Value;

std::optional<std::vector<std::shared_ptr<GADAdLoaderOptions>>> GADAdLoaderOptionsFromMediationDictionary(
    const Value::Dictionary& adConfiguration) {
    const Value* optionsValue = GADObjectForKeyOfClass(&adConfiguration, "options", Value::Type::Dictionary);
    // A null pointer passes through the next two lookups, so missing or mistyped "options" ends as
    // none, just like options without either section.
    const Value::Dictionary* options = optionsValue ? optionsValue->asDictionary() : nullptr;
    const Value* nativeValue = GADObjectForKeyOfClass(options, "native", Value::Type::Dictionary);
    const Value* videoValue = GADObjectForKeyOfClass(options, "video", Value::Type::Dictionary);
    // An empty dictionary still counts as present: "native": {} gives three option objects with
    // default values, and "video": {} gives one.
    if (!nativeValue && !videoValue) return std::nullopt;

    std::vector<std::shared_ptr<GADAdLoaderOptions>> result;
    if (nativeValue) {
        const Value::Dictionary* native = nativeValue->asDictionary();
        auto image = std::make_shared<GADNativeAdImageAdLoaderOptions>();
        image->setDisableImageLoading(GADBoolForKey(native, "disable_image_loading"));
        result.push_back(image);
        auto view = std::make_shared<GADNativeAdViewAdOptions>();
        view->setPreferredAdChoicesPosition(GADIntegerForKey(native, "preferred_ad_choices_position", 0));
        result.push_back(view);
        auto multiple = std::make_shared<GADMultipleAdsAdLoaderOptions>();
        // A missing count becomes 0 here, while the renderer for several inline ads reads the same
        // key with a default of 1.
        multiple->setNumberOfAds(GADIntegerForKey(native, "max_num_ads", 0));
        result.push_back(multiple);
    }
    if (videoValue) {
        auto video = std::make_shared<GADVideoOptions>();
        video->setStartMuted(GADBoolForKey(videoValue->asDictionary(), "startMuted"));
        result.push_back(video);
    }
    return result;
}
