// Image bytes as a server sends them (artwork, logos): either no image, or a PNG, JPEG or GIF
// whose size is positive and within 4096 x 4096 pixels, with its pixels, which survive a PNG
// round trip unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/ui/kit/UIImage.h"

namespace {
bool startsWith(const uint8_t* data, size_t size, const char* prefix, size_t length) {
    return size >= length && std::memcmp(data, prefix, length) == 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto image = platform::UIImage::imageWithData(data, size, 2);
    if (!image) return 0;
    if (!startsWith(data, size, "\x89PNG\r\n\x1a\n", 8) && !startsWith(data, size, "\xff\xd8", 2) &&
        !startsWith(data, size, "GIF8", 4))
        std::abort();
    const double pixels = static_cast<double>(image->pixelWidth()) * static_cast<double>(image->pixelHeight());
    if (image->pixelWidth() <= 0 || image->pixelHeight() <= 0 || pixels > 4096.0 * 4096) std::abort();
    if (image->size().width != image->pixelWidth() / 2.0) std::abort();
    const auto& bitmap = image->cgImage();
    if (!bitmap || long(bitmap->width()) != image->pixelWidth() || long(bitmap->height()) != image->pixelHeight())
        std::abort();
    const auto png = image->pngData();
    if (!png) std::abort();
    const auto again = platform::UIImage::imageWithData(*png, 2);
    if (!again || !again->cgImage() || again->cgImage()->rgba() != bitmap->rgba()) std::abort();
    return 0;
}
