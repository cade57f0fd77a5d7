/*
 * Reads a native ad's assets back out of the dictionary handed over at construction. Each getter
 * here makes the same trip: its fixed key goes to entry<T>, which returns a copy of the value if
 * the stored type is exactly T. The dictionary never changes, so the getters need neither a lock
 * nor an order of calls.
 */
#include "ads/native/ad/GADNativeAdAssets.h"

std::optional<std::string> GADNativeAdAssets::headline() const { return entry<std::string>(kGADNativeAssetHeadline); }

std::optional<std::string> GADNativeAdAssets::callToAction() const {
    return entry<std::string>(kGADNativeAssetCallToAction);
}

// A missing entry, one of another kind and a stored null pointer all come out as null, so callers
// have a single check to make.
std::shared_ptr<GADNativeAdImage> GADNativeAdAssets::icon() const {
    return entry<std::shared_ptr<GADNativeAdImage>>(kGADNativeAssetIcon).value_or(nullptr);
}

std::optional<std::string> GADNativeAdAssets::body() const { return entry<std::string>(kGADNativeAssetBody); }

// The list is copied but its images are shared: a picture set later on one of them shows in lists
// already handed out.
std::optional<GADNativeAdImages> GADNativeAdAssets::images() const {
    return entry<GADNativeAdImages>(kGADNativeAssetImages);
}

std::optional<GADDecimalNumber> GADNativeAdAssets::starRating() const {
    return entry<GADDecimalNumber>(kGADNativeAssetStarRating);
}

std::optional<std::string> GADNativeAdAssets::store() const { return entry<std::string>(kGADNativeAssetStore); }

std::optional<std::string> GADNativeAdAssets::price() const { return entry<std::string>(kGADNativeAssetPrice); }

std::optional<std::string> GADNativeAdAssets::advertiser() const {
    return entry<std::string>(kGADNativeAssetAdvertiser);
}

std::shared_ptr<GADNativeAdAttribution> GADNativeAdAssets::attribution() const {
    return entry<std::shared_ptr<GADNativeAdAttribution>>(kGADNativeAssetAttribution).value_or(nullptr);
}

// The cast does not convert between pointer types: content stored as a shared_ptr to a derived
// class reads as null, so it must be stored as a shared_ptr<GADMediaContentDisplaying>.
std::shared_ptr<GADMediaContentDisplaying> GADNativeAdAssets::mediaContent() const {
    return entry<std::shared_ptr<GADMediaContentDisplaying>>(kGADNativeAssetMediaContent).value_or(nullptr);
}

std::optional<platform::Value::Dictionary> GADNativeAdAssets::extraAssets() const {
    return entry<platform::Value::Dictionary>(kGADNativeAssetExtraAssets);
}

std::optional<GADNativeCustomAssets> GADNativeAdAssets::customAssets() const {
    return entry<GADNativeCustomAssets>(kGADNativeAssetCustomAssets);
}

std::optional<platform::URL> GADNativeAdAssets::muteThisAdDefaultMuteURL() const {
    return entry<platform::URL>(kGADNativeAssetMuteURL);
}

std::optional<GADMuteThisAdReasons> GADNativeAdAssets::muteThisAdReasons() const {
    return entry<GADMuteThisAdReasons>(kGADNativeAssetMuteReasons);
}
