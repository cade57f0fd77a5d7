#pragma once
// What a native ad's main media offers to the views that show it: the view to put on screen,
// the video controller, its size and aspect ratio, the video's times and the main image. The
// content is the object of its own notices, such as the end of a video load.

#include <memory>

#include "platform/foundation/Object.h"
#include "platform/util/Geometry.h"

class GADAdVideoController;
class GADNativeAdImage;
namespace platform {
class UIView;
}

inline constexpr const char* kGADMediaContentVideoLoadNotification = "com.zivire.media-content.video-load.did";

class GADMediaContentDisplaying : public platform::Object {
public:
    // The view that shows the content, or null.
    virtual std::shared_ptr<platform::UIView> mediaView() = 0;
    virtual std::shared_ptr<GADAdVideoController> videoController() = 0;
    virtual platform::CGSize intrinsicContentSize() const = 0;
    // Width over height; 0 when unknown.
    virtual double aspectRatio() const = 0;
    virtual double duration() const = 0;
    virtual double currentTime() const = 0;
    virtual std::shared_ptr<GADNativeAdImage> mainImage() const = 0;
    virtual void setMainImage(std::shared_ptr<GADNativeAdImage> image) = 0;
};
