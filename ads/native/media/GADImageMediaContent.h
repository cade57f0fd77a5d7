#pragma once
// A native ad's main media when it is an image: an aspect-fit image view of the main image.

#include <memory>

#include "ads/native/media/GADMediaContentDisplaying.h"

namespace platform {
class UIImageView;
}

class GADImageMediaContent : public GADMediaContentDisplaying {
public:
    explicit GADImageMediaContent(std::shared_ptr<GADNativeAdImage> mainImage);

    // Made on first use (main thread).
    std::shared_ptr<platform::UIView> mediaView() override;
    std::shared_ptr<GADAdVideoController> videoController() override { return nullptr; }
    platform::CGSize intrinsicContentSize() const override;
    double aspectRatio() const override;
    double duration() const override { return 0; }
    double currentTime() const override { return 0; }
    std::shared_ptr<GADNativeAdImage> mainImage() const override { return mainImage_; }
    // Applied on the main queue, later.
    void setMainImage(std::shared_ptr<GADNativeAdImage> image) override;

private:
    std::shared_ptr<GADNativeAdImage> mainImage_;
    std::shared_ptr<platform::UIImageView> imageView_;
};
