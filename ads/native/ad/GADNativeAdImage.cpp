/*
 * Builds native ad images either from a picture at hand or from a URL whose picture arrives later
 * through setImage. The ratio starts from the declared size, or 0, and follows the real size once
 * a picture is set. The lock covers the picture and the ratio, which can change later; the URL and
 * scale are fixed while the image is being built and are read without it.
 */
#include "ads/native/ad/GADNativeAdImage.h"

#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "platform/ui/kit/UIImage.h"

using platform::Value;

// The cutoff rules out division by zero and huge ratios from tiny heights: 1200 by 600 gives 2.0,
// 100 by 0.5 gives 0.
double GADNativeAdAspectRatio(double width, double height) {
    if (height < 1.0) return 0.0;
    return width / height;
}

GADNativeAdImage::GADNativeAdImage(std::shared_ptr<platform::UIImage> image) {
    // A null picture keeps the defaults, scale 1 and ratio 0.
    if (image) {
        scale_ = image->scale();
        aspectRatio_ = GADNativeAdAspectRatio(image->size().width, image->size().height);
    }
    image_ = std::move(image);
}

GADNativeAdImage::GADNativeAdImage(platform::URL imageURL, double scale) : imageURL_(std::move(imageURL)), scale_(scale) {}

std::shared_ptr<GADNativeAdImage> GADNativeAdImage::fromDictionary(const Value::Dictionary& dictionary) {
    const Value* urlValue = GADObjectForKeyOfClass(&dictionary, "url", Value::Type::String);
    if (!urlValue) return nullptr;
    auto url = GADURLWithString(*urlValue->asString());
    if (!url) return nullptr;
    // The default constructor is private, which std::make_shared could not call, hence the plain
    // new.
    std::shared_ptr<GADNativeAdImage> image(new GADNativeAdImage());
    image->imageURL_ = std::move(url);
    image->scale_ = dictionary.count("scale") ? GADDoubleForKey(&dictionary, "scale", 0)
                                              : GADSettings::sharedInstance()->doubleForKey("native_image_default_scale");
    // The declared size gives a ratio before the picture has loaded; if either side is missing,
    // the ratio is 0.
    image->aspectRatio_ =
        GADNativeAdAspectRatio(GADDoubleForKey(&dictionary, "width", 0), GADDoubleForKey(&dictionary, "height", 0));
    return image;
}

std::shared_ptr<platform::UIImage> GADNativeAdImage::image() const {
    std::lock_guard<std::mutex> guard(lock_);
    return image_;
}

void GADNativeAdImage::setImage(std::shared_ptr<platform::UIImage> image) {
    std::lock_guard<std::mutex> guard(lock_);
    // The ratio is taken before the move empties the pointer, and under the same lock as the
    // picture. A null picture resets it to 0.
    aspectRatio_ = image ? GADNativeAdAspectRatio(image->size().width, image->size().height) : 0.0;
    image_ = std::move(image);
}

double GADNativeAdImage::aspectRatio() const {
    std::lock_guard<std::mutex> guard(lock_);
    return aspectRatio_;
}

std::optional<GADNativeAdImages> GADNativeAdImagesFromDictionaries(const Value::Array& dictionaries) {
    GADNativeAdImages images;
    for (const Value& entry : dictionaries) {
        const Value::Dictionary* dictionary = entry.asDictionary();
        if (!dictionary) continue;
        // Unusable entries are skipped and the rest close up, so positions may differ from the
        // input: three entries, the second without a URL, give two images.
        if (auto image = GADNativeAdImage::fromDictionary(*dictionary)) images.push_back(std::move(image));
    }
    if (images.empty()) return std::nullopt;
    return images;
}
