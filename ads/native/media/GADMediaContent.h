#pragma once
// The application's handle on a native ad's media: aspect ratio, times, main image and the
// public video controller, all read from the internal media content it wraps. Every public call
// is logged as such.

#include <memory>

class GADInternalNativeAd;
class GADMediaContentDisplaying;
class GADVideoController;
namespace platform {
class UIImage;
}

class GADMediaContent {
public:
    GADMediaContent() = default;

    const std::shared_ptr<GADMediaContentDisplaying>& internalMediaContent() const { return internalMediaContent_; }
    // Gives the content a new public video controller over its internal one.
    void setInternalMediaContent(const std::shared_ptr<GADMediaContentDisplaying>& content);
    std::shared_ptr<GADInternalNativeAd> internalCustomNativeAd() const { return internalCustomNativeAd_.lock(); }
    void setInternalCustomNativeAd(const std::shared_ptr<GADInternalNativeAd>& ad) { internalCustomNativeAd_ = ad; }

    double aspectRatio() const;
    double duration() const;
    double currentTime() const;
    bool hasVideoContent() const;
    std::shared_ptr<platform::UIImage> mainImage() const;
    void setMainImage(const std::shared_ptr<platform::UIImage>& image);
    std::shared_ptr<GADVideoController> videoController() const;

private:
    std::shared_ptr<GADMediaContentDisplaying> internalMediaContent_;
    std::shared_ptr<GADVideoController> videoController_;
    std::weak_ptr<GADInternalNativeAd> internalCustomNativeAd_;
};
