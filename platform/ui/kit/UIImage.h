#pragma once
// Images. Bitmaps are decoded from PNG, JPEG (Huffman-coded) or GIF bytes, recognised by their
// signature; other bytes, other formats and pictures over 4096 x 4096 pixels (a GIF's frames
// count together; judged from the header, before anything is decoded) give no image. size() is
// in points (pixels / scale).
// Named images are the main bundle's: "<name>@3x.png", "<name>@2x.png", "<name>.png",
// "<name>.jpg", "<name>.jpeg" in its folder, the first that decodes; read once per bundle
// folder and name (a file changed later is not read again). System symbol images
// carry only their name and a 20 x 20 point size (they have no pixels here).
// Immutable after creation; safe to share between threads.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/util/Geometry.h"

namespace platform {

enum class UIImageRenderingMode { Automatic = 0, AlwaysOriginal = 1, AlwaysTemplate = 2 };

class UIImage {
public:
    static std::shared_ptr<UIImage> imageWithData(const std::vector<uint8_t>& data, double scale = 1);
    static std::shared_ptr<UIImage> imageWithData(const uint8_t* bytes, size_t length, double scale = 1);
    static std::shared_ptr<UIImage> imageNamed(const std::string& name);
    static std::shared_ptr<UIImage> systemImageNamed(const std::string& name);
    // A bitmap of `width` x `height` pixels, 4 bytes each (red, green, blue, alpha, not
    // premultiplied), rows top to bottom; nullptr when the byte count does not match or a side is
    // not positive.
    static std::shared_ptr<UIImage> imageWithRGBAPixels(long width, long height, double scale,
                                                        std::vector<uint8_t> rgba);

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
    // The pixels of an image made from pixels (see imageWithRGBAPixels); empty otherwise.
    const std::vector<uint8_t>& rgbaPixels() const { return rgba_; }
    std::shared_ptr<UIImage> imageWithRenderingMode(UIImageRenderingMode mode) const;

private:
    double pixelWidth_ = 0, pixelHeight_ = 0, scale_ = 1;
    bool hasAlpha_ = false;
    std::string symbolName_, name_;
    UIImageRenderingMode renderingMode_ = UIImageRenderingMode::Automatic;
    std::vector<uint8_t> rgba_;
};

}  // namespace platform
