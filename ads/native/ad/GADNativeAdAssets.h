#pragma once
// The SDK's own native ad assets: the results dictionary a native renderer filled, read back
// under fixed keys. An entry that is missing, or not of the kind its key holds, reads as none.
//
// Keys and kinds: "headline", "call_to_action", "body", "store", "price", "advertiser"
// (std::string); "app_icon" (shared_ptr<GADNativeAdImage>); "images" (GADNativeAdImages);
// "star_rating" (GADDecimalNumber); "attribution" (shared_ptr<GADNativeAdAttribution>);
// "media_content" (shared_ptr<GADMediaContentDisplaying>); "extra_assets"
// (platform::Value::Dictionary); "custom_assets" (GADNativeCustomAssets); "mute_url"
// (platform::URL); "mute_reasons" (GADMuteThisAdReasons).
//
// Immutable once made; safe to share between threads.

#include <any>

#include "ads/native/ad/GADNativeAdAssetsDataSource.h"

using GADNativeAdAssetDictionary = std::map<std::string, std::any>;

inline constexpr const char* kGADNativeAssetHeadline = "headline";
inline constexpr const char* kGADNativeAssetCallToAction = "call_to_action";
inline constexpr const char* kGADNativeAssetBody = "body";
inline constexpr const char* kGADNativeAssetStore = "store";
inline constexpr const char* kGADNativeAssetPrice = "price";
inline constexpr const char* kGADNativeAssetAdvertiser = "advertiser";
inline constexpr const char* kGADNativeAssetIcon = "app_icon";
inline constexpr const char* kGADNativeAssetImages = "images";
inline constexpr const char* kGADNativeAssetStarRating = "star_rating";
inline constexpr const char* kGADNativeAssetAttribution = "attribution";
inline constexpr const char* kGADNativeAssetMediaContent = "media_content";
inline constexpr const char* kGADNativeAssetExtraAssets = "extra_assets";
inline constexpr const char* kGADNativeAssetCustomAssets = "custom_assets";
inline constexpr const char* kGADNativeAssetMuteURL = "mute_url";
inline constexpr const char* kGADNativeAssetMuteReasons = "mute_reasons";

class GADNativeAdAssets : public GADNativeAdAssetsDataSource {
public:
    explicit GADNativeAdAssets(GADNativeAdAssetDictionary assets) : assets_(std::move(assets)) {}

    std::optional<std::string> headline() const override;
    std::optional<std::string> callToAction() const override;
    std::shared_ptr<GADNativeAdImage> icon() const override;
    std::optional<std::string> body() const override;
    std::optional<GADNativeAdImages> images() const override;
    std::optional<GADDecimalNumber> starRating() const override;
    std::optional<std::string> store() const override;
    std::optional<std::string> price() const override;
    std::optional<std::string> advertiser() const override;
    // Always none: the SDK draws its own AdChoices view.
    std::shared_ptr<platform::UIView> adChoicesView() const override { return nullptr; }
    std::shared_ptr<GADNativeAdAttribution> attribution() const override;
    std::shared_ptr<GADMediaContentDisplaying> mediaContent() const override;
    std::optional<platform::Value::Dictionary> extraAssets() const override;
    std::optional<GADNativeCustomAssets> customAssets() const override;
    std::optional<platform::URL> muteThisAdDefaultMuteURL() const override;
    std::optional<GADMuteThisAdReasons> muteThisAdReasons() const override;

private:
    template <typename T>
    std::optional<T> entry(const char* key) const {
        auto it = assets_.find(key);
        if (it == assets_.end()) return std::nullopt;
        if (const T* value = std::any_cast<T>(&it->second)) return *value;
        return std::nullopt;
    }

    const GADNativeAdAssetDictionary assets_;
};
