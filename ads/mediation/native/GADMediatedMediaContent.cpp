/*
 * Serves a mediated ad's media from one of two sources, chosen afresh on each view, size or ratio
 * request by asking the adapter whether it has video. The adapter's object is held weakly, so each
 * method locks it first, and once it is gone the main image is what remains. The lock guards the
 * image, its view and the video controller, while the image's ratio sits in an atomic that is read
 * without the lock. Calls into the adapter are made outside the lock.
 */
#include "ads/mediation/native/GADMediatedMediaContent.h"

#include <cmath>

#include "ads/mediation/native/GADMediatedNativeAdCalls.h"
#include "ads/video/controller/GADAdVideoController.h"
#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UIImageView.h"

using namespace platform;

GADMediatedMediaContent::GADMediatedMediaContent(const std::shared_ptr<GADMediatedUnifiedNativeAd>& mediatedNativeAd,
                                                 std::shared_ptr<GADNativeAdImage> mainImage)
    : mediatedNativeAd_(mediatedNativeAd), mainImage_(std::move(mainImage)) {
    // Reads the member, because the parameter has already been moved from. Without an image the
    // ratio is 0.
    mainImageAspectRatio_.store(mainImage_ ? mainImage_->aspectRatio() : 0);
}

bool GADMediatedMediaContent::isValidTimeInterval(double seconds) { return std::isfinite(seconds) && seconds >= 0; }

bool GADMediatedMediaContent::adapterHasVideo(const std::shared_ptr<GADMediatedUnifiedNativeAd>& ad) const {
    // A null ad, a getter that throws and an empty answer all count as no video.
    return GADAskMediatedNativeAd(ad, &GADMediatedUnifiedNativeAd::hasVideoContent).value_or(false);
}

std::shared_ptr<UIView> GADMediatedMediaContent::currentMediaView() const {
    auto ad = mediatedNativeAd_.lock();
    // Once the adapter claims video its view is returned as it is, even if null; the image view is
    // no fallback.
    if (adapterHasVideo(ad)) return GADAskMediatedNativeAd(ad, &GADMediatedUnifiedNativeAd::mediaView);
    std::lock_guard guard(lock_);
    if (!mainImageView_) {
        // Made once and kept, so callers get the same view each time. It is made even without an
        // image, and setMainImage() can fill it later.
        mainImageView_ = std::make_shared<UIImageView>(mainImage_ ? mainImage_->image() : nullptr);
        mainImageView_->setContentMode(UIViewContentMode::ScaleAspectFit);
    }
    return mainImageView_;
}

std::shared_ptr<UIView> GADMediatedMediaContent::mediaView() { return currentMediaView(); }

std::shared_ptr<GADAdVideoController> GADMediatedMediaContent::videoController() {
    auto ad = mediatedNativeAd_.lock();
    std::shared_ptr<GADAdVideoController> controller;
    {
        std::lock_guard guard(lock_);
        if (!videoController_) videoController_ = GADAdVideoController::make(ad);
        controller = videoController_;
    }
    // Tests whether there is an answer, not whether it is true: a false is passed on, while an
    // empty answer leaves the controller's flag as it was.
    if (auto hasVideo = GADAskMediatedNativeAd(ad, &GADMediatedUnifiedNativeAd::hasVideoContent)) {
        controller->setHasVideoContent(*hasVideo);
    }
    return controller;
}

CGSize GADMediatedMediaContent::intrinsicContentSize() const {
    // Asking for the size can create the image view as a side effect.
    auto view = currentMediaView();
    return view ? view->intrinsicContentSize() : CGSizeZero;
}

double GADMediatedMediaContent::aspectRatio() const {
    auto ad = mediatedNativeAd_.lock();
    // With video but no ratio from the adapter the result is 0, not the main image's ratio.
    if (adapterHasVideo(ad)) return GADAskMediatedNativeAd(ad, &GADMediatedUnifiedNativeAd::mediaContentAspectRatio).value_or(0);
    return mainImageAspectRatio_.load();
}

namespace {

// For example 12.5 stays 12.5, while -1, NaN, infinity and an empty value all become 0.
double validTime(std::optional<double> seconds) {
    return seconds && GADMediatedMediaContent::isValidTimeInterval(*seconds) ? *seconds : 0;
}

}  // namespace

double GADMediatedMediaContent::duration() const {
    auto ad = mediatedNativeAd_.lock();
    return validTime(GADAskMediatedNativeAd(ad, &GADMediatedUnifiedNativeAd::duration));
}

double GADMediatedMediaContent::currentTime() const {
    auto ad = mediatedNativeAd_.lock();
    return validTime(GADAskMediatedNativeAd(ad, &GADMediatedUnifiedNativeAd::currentTime));
}

std::shared_ptr<GADNativeAdImage> GADMediatedMediaContent::mainImage() const {
    std::lock_guard guard(lock_);
    return mainImage_;
}

// Swaps the image under the lock but updates the view after releasing it. If no view exists yet,
// currentMediaView() builds it later from the new image.
void GADMediatedMediaContent::setMainImage(std::shared_ptr<GADNativeAdImage> image) {
    std::shared_ptr<UIImageView> imageView;
    {
        std::lock_guard guard(lock_);
        mainImage_ = image;
        imageView = mainImageView_;
    }
    mainImageAspectRatio_.store(image ? image->aspectRatio() : 0);
    if (imageView) imageView->setImage(image ? image->image() : nullptr);
}
