#pragma once
// One image of a native ad: where it comes from, the decoded picture once loaded, its scale and
// its aspect ratio (width / height, 0 when the height is below one point).
//
// Thread-safe: the renderer sets the picture from its loading queue while others may read.

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/net/URL.h"

namespace platform {
class UIImage;
}

class GADNativeAdImage {
public:
    // Scale from the image, ratio from its size.
    explicit GADNativeAdImage(std::shared_ptr<platform::UIImage> image);
    // Not loaded yet: ratio 0.
    GADNativeAdImage(platform::URL imageURL, double scale);
    // "url" (required), "scale" (else the setting native_image_default_scale), "width" and
    // "height" for the ratio. Null without a usable URL.
    static std::shared_ptr<GADNativeAdImage> fromDictionary(const platform::Value::Dictionary& dictionary);

    std::shared_ptr<platform::UIImage> image() const;
    // Keeps the picture and takes the ratio from its size; the scale stays.
    void setImage(std::shared_ptr<platform::UIImage> image);
    const std::optional<platform::URL>& imageURL() const { return imageURL_; }
    double scale() const { return scale_; }
    double aspectRatio() const;

private:
    GADNativeAdImage() = default;

    mutable std::mutex lock_;
    std::shared_ptr<platform::UIImage> image_;
    std::optional<platform::URL> imageURL_;
    double scale_ = 1;
    double aspectRatio_ = 0;
};

using GADNativeAdImages = std::vector<std::shared_ptr<GADNativeAdImage>>;

// width / height, or 0 when the height is below 1.
double GADNativeAdAspectRatio(double width, double height);

// One image per entry that is a dictionary giving one; none when no entry does.
std::optional<GADNativeAdImages> GADNativeAdImagesFromDictionaries(const platform::Value::Array& dictionaries);
