#include "ads/mediation/native/GADMediatedNativeAdAssets.h"

#include "ads/mediation/native/GADMediatedMediaContent.h"
#include "ads/mediation/native/GADMediatedUnifiedNativeAd.h"

GADMediatedNativeAdAssets::GADMediatedNativeAdAssets(std::shared_ptr<GADMediatedUnifiedNativeAd> mediatedNativeAd)
    : mediatedNativeAd_(std::move(mediatedNativeAd)) {}

std::optional<std::string> GADMediatedNativeAdAssets::headline() const {
    return mediatedNativeAd_ ? mediatedNativeAd_->headline() : std::nullopt;
}

std::optional<std::string> GADMediatedNativeAdAssets::callToAction() const {
    return mediatedNativeAd_ ? mediatedNativeAd_->callToAction() : std::nullopt;
}

std::shared_ptr<GADNativeAdImage> GADMediatedNativeAdAssets::icon() const {
    return mediatedNativeAd_ ? mediatedNativeAd_->icon() : nullptr;
}

std::optional<std::string> GADMediatedNativeAdAssets::body() const {
    return mediatedNativeAd_ ? mediatedNativeAd_->body() : std::nullopt;
}

std::optional<GADNativeAdImages> GADMediatedNativeAdAssets::images() const {
    return mediatedNativeAd_ ? mediatedNativeAd_->images() : std::nullopt;
}

std::optional<GADDecimalNumber> GADMediatedNativeAdAssets::starRating() const {
    return mediatedNativeAd_ ? mediatedNativeAd_->starRating() : std::nullopt;
}

std::optional<std::string> GADMediatedNativeAdAssets::store() const {
    return mediatedNativeAd_ ? mediatedNativeAd_->store() : std::nullopt;
}

std::optional<std::string> GADMediatedNativeAdAssets::price() const {
    return mediatedNativeAd_ ? mediatedNativeAd_->price() : std::nullopt;
}

std::optional<std::string> GADMediatedNativeAdAssets::advertiser() const {
    return mediatedNativeAd_ ? mediatedNativeAd_->advertiser() : std::nullopt;
}

std::shared_ptr<platform::UIView> GADMediatedNativeAdAssets::adChoicesView() const {
    return mediatedNativeAd_ ? mediatedNativeAd_->adChoicesView() : nullptr;
}

std::optional<platform::Value::Dictionary> GADMediatedNativeAdAssets::extraAssets() const {
    return mediatedNativeAd_ ? mediatedNativeAd_->extraAssets() : std::nullopt;
}

std::shared_ptr<GADMediaContentDisplaying> GADMediatedNativeAdAssets::mediaContent() const {
    std::lock_guard guard(lock_);
    if (!mediaContent_) {
        auto images = mediatedNativeAd_ ? mediatedNativeAd_->images() : std::nullopt;
        std::shared_ptr<GADNativeAdImage> mainImage = images && !images->empty() ? images->front() : nullptr;
        mediaContent_ = std::make_shared<GADMediatedMediaContent>(mediatedNativeAd_, std::move(mainImage));
    }
    return mediaContent_;
}
