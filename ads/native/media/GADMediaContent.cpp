/*
 * Forwards the application's questions about a native ad's media to the internal content and logs
 * each as a public API call. With no internal content the numbers read 0, the objects null and the
 * video check false, so callers need no check of their own. The public video controller is built
 * when the content is set, not when it is asked for.
 */
#include "ads/native/media/GADMediaContent.h"

#include "ads/core/logging/GADEventLog.h"
#include "ads/native/ad/GADNativeAdImage.h"
#include "ads/native/media/GADMediaContentDisplaying.h"
#include "ads/video/controller/GADAdVideoController.h"
#include "ads/video/controller/GADVideoController.h"

void GADMediaContent::setInternalMediaContent(const std::shared_ptr<GADMediaContentDisplaying>& content) {
    internalMediaContent_ = content;
    // Each call makes a new controller, even for null content, where it wraps no internal
    // controller. A controller the application took earlier is not pointed at the new content.
    videoController_ = GADVideoController::make();
    videoController_->setInternalVideoController(content ? content->videoController() : nullptr);
}

double GADMediaContent::aspectRatio() const {
    GADLogPublicAPICall("-[GADMediaContent aspectRatio]", nullptr);
    // The 0 for no content is the same value the content gives for an unknown ratio, so a caller
    // must rule out 0 before dividing by it.
    return internalMediaContent_ ? internalMediaContent_->aspectRatio() : 0;
}

double GADMediaContent::duration() const {
    GADLogPublicAPICall("-[GADMediaContent duration]", nullptr);
    return internalMediaContent_ ? internalMediaContent_->duration() : 0;
}

double GADMediaContent::currentTime() const {
    GADLogPublicAPICall("-[GADMediaContent currentTime]", nullptr);
    return internalMediaContent_ ? internalMediaContent_->currentTime() : 0;
}

bool GADMediaContent::hasVideoContent() const {
    GADLogPublicAPICall("-[GADMediaContent hasVideoContent]", nullptr);
    auto controller = internalMediaContent_ ? internalMediaContent_->videoController() : nullptr;
    // Having a controller is not enough: it must also report video. Image content returns no
    // controller and so gives false.
    return controller && controller->hasVideoContent();
}

std::shared_ptr<platform::UIImage> GADMediaContent::mainImage() const {
    GADLogPublicAPICall("-[GADMediaContent mainImage]", nullptr);
    auto image = internalMediaContent_ ? internalMediaContent_->mainImage() : nullptr;
    return image ? image->image() : nullptr;
}

void GADMediaContent::setMainImage(const std::shared_ptr<platform::UIImage>& image) {
    GADLogPublicAPICall("-[GADMediaContent setMainImage:]", nullptr);
    if (!internalMediaContent_) return;
    // Null is passed on rather than ignored, so it can clear the image. Image content applies the
    // change later on the main queue, so mainImage() read straight after this still gives the old
    // image.
    internalMediaContent_->setMainImage(image ? std::make_shared<GADNativeAdImage>(image) : nullptr);
}

std::shared_ptr<GADVideoController> GADMediaContent::videoController() const {
    GADLogPublicAPICall("-[GADMediaContent videoController]", nullptr);
    // Null until setInternalMediaContent() has been called once.
    return videoController_;
}
