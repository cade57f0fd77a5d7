#pragma once
// A mediated native ad's assets as the SDK's asset source: read from the adapter's object on
// every call. The attribution, custom assets and mute-this-ad entries are the SDK's own and
// always none here. The media content is made on first use and kept.

#include <memory>
#include <mutex>

#include "ads/native/ad/GADNativeAdAssetsDataSource.h"

class GADMediatedUnifiedNativeAd;

class GADMediatedNativeAdAssets : public GADNativeAdAssetsDataSource {
public:
    explicit GADMediatedNativeAdAssets(std::shared_ptr<GADMediatedUnifiedNativeAd> mediatedNativeAd);

    const std::shared_ptr<GADMediatedUnifiedNativeAd>& mediatedNativeAd() const { return mediatedNativeAd_; }

    std::optional<std::string> headline() const override;
    std::optional<std::string> callToAction() const override;
    std::shared_ptr<GADNativeAdImage> icon() const override;
    std::optional<std::string> body() const override;
    std::optional<GADNativeAdImages> images() const override;
    std::optional<GADDecimalNumber> starRating() const override;
    std::optional<std::string> store() const override;
    std::optional<std::string> price() const override;
    std::optional<std::string> advertiser() const override;
    std::shared_ptr<platform::UIView> adChoicesView() const override;
    std::shared_ptr<GADNativeAdAttribution> attribution() const override { return nullptr; }
    // A mediated media content over the adapter's ad, with its first image as main image.
    std::shared_ptr<GADMediaContentDisplaying> mediaContent() const override;
    std::optional<platform::Value::Dictionary> extraAssets() const override;
    std::optional<GADNativeCustomAssets> customAssets() const override { return std::nullopt; }
    std::optional<platform::URL> muteThisAdDefaultMuteURL() const override { return std::nullopt; }
    std::optional<GADMuteThisAdReasons> muteThisAdReasons() const override { return std::nullopt; }

private:
    const std::shared_ptr<GADMediatedUnifiedNativeAd> mediatedNativeAd_;
    mutable std::mutex lock_;
    mutable std::shared_ptr<GADMediaContentDisplaying> mediaContent_;
};
