#pragma once
// A mediated native ad's main media: the adapter's own media view when the adapter has video,
// else an aspect-fit image view of the main image. Sizes, aspect ratio and times come from the
// adapter when it has video and gives them; missing or invalid values read as 0.
//
// The main-image ratio is read and written atomically: the adapter's calls and the
// application's reads may come from different threads. Views are made on the main thread.

#include <atomic>
#include <memory>
#include <mutex>

#include "ads/native/media/GADMediaContentDisplaying.h"

class GADMediatedUnifiedNativeAd;
namespace platform {
class UIImageView;
}

class GADMediatedMediaContent : public GADMediaContentDisplaying {
public:
    GADMediatedMediaContent(const std::shared_ptr<GADMediatedUnifiedNativeAd>& mediatedNativeAd,
                            std::shared_ptr<GADNativeAdImage> mainImage);

    // Finite and not negative.
    static bool isValidTimeInterval(double seconds);

    std::shared_ptr<platform::UIView> mediaView() override;
    // Made once; its video flag follows the adapter's on every call.
    std::shared_ptr<GADAdVideoController> videoController() override;
    platform::CGSize intrinsicContentSize() const override;
    double aspectRatio() const override;
    double duration() const override;
    double currentTime() const override;
    std::shared_ptr<GADNativeAdImage> mainImage() const override;
    void setMainImage(std::shared_ptr<GADNativeAdImage> image) override;

private:
    bool adapterHasVideo(const std::shared_ptr<GADMediatedUnifiedNativeAd>& ad) const;
    std::shared_ptr<platform::UIView> currentMediaView() const;

    std::weak_ptr<GADMediatedUnifiedNativeAd> mediatedNativeAd_;
    mutable std::mutex lock_;
    std::shared_ptr<GADAdVideoController> videoController_;
    std::shared_ptr<GADNativeAdImage> mainImage_;
    std::atomic<double> mainImageAspectRatio_{0};
    mutable std::shared_ptr<platform::UIImageView> mainImageView_;
};
