/*
 * Answers the SDK's asset requests by forwarding each one to the adapter's object through
 * GADAskMediatedNativeAd, which turns a throwing getter or a null object into an empty value. The
 * forwarding getters keep nothing, so two reads can differ if the adapter changes its answer. Only
 * the media content is stored, and the lock exists for it alone.
 */
#include "ads/mediation/native/GADMediatedNativeAdAssets.h"

#include "ads/mediation/native/GADMediatedMediaContent.h"
#include "ads/mediation/native/GADMediatedNativeAdCalls.h"
#include "ads/mediation/native/GADMediatedUnifiedNativeAd.h"

// The pointer is const and set only here, so the getters can read it without the lock.
GADMediatedNativeAdAssets::GADMediatedNativeAdAssets(std::shared_ptr<GADMediatedUnifiedNativeAd> mediatedNativeAd)
    : mediatedNativeAd_(std::move(mediatedNativeAd)) {}

std::optional<std::string> GADMediatedNativeAdAssets::headline() const {
    return GADAskMediatedNativeAd(mediatedNativeAd_, &GADMediatedUnifiedNativeAd::headline);
}

std::optional<std::string> GADMediatedNativeAdAssets::callToAction() const {
    return GADAskMediatedNativeAd(mediatedNativeAd_, &GADMediatedUnifiedNativeAd::callToAction);
}

std::shared_ptr<GADNativeAdImage> GADMediatedNativeAdAssets::icon() const {
    return GADAskMediatedNativeAd(mediatedNativeAd_, &GADMediatedUnifiedNativeAd::icon);
}

std::optional<std::string> GADMediatedNativeAdAssets::body() const {
    return GADAskMediatedNativeAd(mediatedNativeAd_, &GADMediatedUnifiedNativeAd::body);
}

// An empty optional and an empty list are passed on as different answers; mediaContent() treats
// them alike.
std::optional<GADNativeAdImages> GADMediatedNativeAdAssets::images() const {
    return GADAskMediatedNativeAd(mediatedNativeAd_, &GADMediatedUnifiedNativeAd::images);
}

std::optional<GADDecimalNumber> GADMediatedNativeAdAssets::starRating() const {
    return GADAskMediatedNativeAd(mediatedNativeAd_, &GADMediatedUnifiedNativeAd::starRating);
}

std::optional<std::string> GADMediatedNativeAdAssets::store() const {
    return GADAskMediatedNativeAd(mediatedNativeAd_, &GADMediatedUnifiedNativeAd::store);
}

std::optional<std::string> GADMediatedNativeAdAssets::price() const {
    return GADAskMediatedNativeAd(mediatedNativeAd_, &GADMediatedUnifiedNativeAd::price);
}

std::optional<std::string> GADMediatedNativeAdAssets::advertiser() const {
    return GADAskMediatedNativeAd(mediatedNativeAd_, &GADMediatedUnifiedNativeAd::advertiser);
}

// Null also when the adapter does not override this getter, since the base class returns null.
std::shared_ptr<platform::UIView> GADMediatedNativeAdAssets::adChoicesView() const {
    return GADAskMediatedNativeAd(mediatedNativeAd_, &GADMediatedUnifiedNativeAd::adChoicesView);
}

std::optional<platform::Value::Dictionary> GADMediatedNativeAdAssets::extraAssets() const {
    return GADAskMediatedNativeAd(mediatedNativeAd_, &GADMediatedUnifiedNativeAd::extraAssets);
}

std::shared_ptr<GADMediaContentDisplaying> GADMediatedNativeAdAssets::mediaContent() const {
    // Held through the whole creation, so that simultaneous first calls share one object. That
    // matters because the video controller lives inside it: a second media content would have a
    // controller of its own, and video events posted on one would miss listeners on the other.
    std::lock_guard guard(lock_);
    if (!mediaContent_) {
        auto images = GADAskMediatedNativeAd(mediatedNativeAd_, &GADMediatedUnifiedNativeAd::images);
        // With images A and B the main image is A; with none, or an empty list, it is null. The
        // choice is made once, so images the adapter supplies later do not change it.
        std::shared_ptr<GADNativeAdImage> mainImage = images && !images->empty() ? images->front() : nullptr;
        mediaContent_ = std::make_shared<GADMediatedMediaContent>(mediatedNativeAd_, std::move(mainImage));
    }
    return mediaContent_;
}
