#pragma once
// Images. Bitmaps are decoded from PNG, JPEG (Huffman-coded) or GIF bytes, recognised by their
// signature; other bytes, other formats and pictures over 4096 x 4096 pixels (a GIF's frames
// count together; judged from the header, before anything is decoded) give no image. size() is
// in points (pixels / scale).
// Named images are the main bundle's: "<name>@3x.png", "<name>@2x.png", "<name>.png",
// "<name>.jpg", "<name>.jpeg" in its folder, the first that decodes; read once per bundle
// folder and name while the image is held anywhere (a name without a picture is looked for once). System symbol images
// carry only their name and a 20 x 20 point size (they have no pixels here).
// Bitmap images give their pixels (cgImage(), 8-bit RGBA) and encode them as PNG (every pixel
// kept) or JPEG; images are also made from pixels, at a scale, and as smaller or larger copies.
// An image made from bytes is decoded whole when made (bytes that do not decode give none), but
// keeps only its bytes until its pixels are first asked for, as pictures that are never drawn
// (at the terminal, or only passed on) would otherwise hold several megabytes each.
// Immutable after creation; safe to share between threads.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/animation/CGImage.h"
#include "platform/util/Geometry.h"

namespace platform {

enum class UIImageRenderingMode { Automatic = 0, AlwaysOriginal = 1, AlwaysTemplate = 2 };

class UIImage {
public:
    static std::shared_ptr<UIImage> imageWithData(const std::vector<uint8_t>& data, double scale = 1);
    static std::shared_ptr<UIImage> imageWithData(const uint8_t* bytes, size_t length, double scale = 1);
    static std::shared_ptr<UIImage> imageNamed(const std::string& name);
    static std::shared_ptr<UIImage> systemImageNamed(const std::string& name);
    // Null without pixels or with a scale that is not positive.
    static std::shared_ptr<UIImage> imageWithCGImage(std::shared_ptr<const CGImage> pixels, double scale = 1);

    CGSize size() const { return {pixelWidth_ / scale_, pixelHeight_ / scale_}; }
    double scale() const { return scale_; }
    long pixelWidth() const { return static_cast<long>(pixelWidth_); }
    long pixelHeight() const { return static_cast<long>(pixelHeight_); }
    bool hasAlpha() const { return hasAlpha_; }
    bool isSymbolImage() const { return !symbolName_.empty(); }
    const std::string& symbolName() const { return symbolName_; }
    // The asset name it was loaded under, if any.
    const std::string& name() const { return name_; }
    UIImageRenderingMode renderingMode() const { return renderingMode_; }
    std::shared_ptr<UIImage> imageWithRenderingMode(UIImageRenderingMode mode) const;

    // The pixels; null for symbol images.
    std::shared_ptr<const CGImage> cgImage() const;
    // PNG bytes of the pixels, alpha included; none without pixels.
    std::optional<std::vector<uint8_t>> pngData() const;
    // JPEG bytes (no alpha: transparent pixels keep their colour); quality from 0 (smallest) to
    // 1 (best). None without pixels.
    std::optional<std::vector<uint8_t>> jpegData(double compressionQuality) const;
    // A copy of `size` points at this image's scale, resampled bilinearly; null for an empty
    // size, one over the decoding pixel limit, or an image without pixels.
    std::shared_ptr<UIImage> imageByPreparingThumbnailOfSize(CGSize size) const;

private:
    struct DecodedOnDemand;
    std::shared_ptr<const CGImage> pixels_;
    std::shared_ptr<DecodedOnDemand> onDemand_;  // instead of pixels_, for images made from bytes
    double pixelWidth_ = 0, pixelHeight_ = 0, scale_ = 1;
    bool hasAlpha_ = false;
    std::string symbolName_, name_;
    UIImageRenderingMode renderingMode_ = UIImageRenderingMode::Automatic;
};

}  // namespace platform
