// Image bytes as a server sends them (artwork, logos): either no image, or one whose size is
// positive and within the decoder's pixel limit.
#include <cstdint>
#include <cstdlib>

#include "platform/ui/kit/UIImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto image = platform::UIImage::imageWithData(data, size, 2);
    if (!image) return 0;
    const double pixels = static_cast<double>(image->pixelWidth()) * static_cast<double>(image->pixelHeight());
    if (image->pixelWidth() <= 0 || image->pixelHeight() <= 0 || pixels > 64.0 * 1024 * 1024) std::abort();
    if (image->size().width != image->pixelWidth() / 2.0) std::abort();
    return 0;
}
