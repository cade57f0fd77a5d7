/*
 * Decodes encoded picture bytes and keeps them beside the result, or returns nullptr when decoding
 * fails.
 */
#include "app/player/ArtworkImage.h"

namespace app {

std::shared_ptr<const ArtworkImage> ArtworkImage::decode(std::vector<uint8_t> bytes) {
    auto image = platform::UIImage::imageWithData(bytes);
    if (!image) return nullptr;
    return std::make_shared<const ArtworkImage>(ArtworkImage{std::move(image), std::move(bytes)});
}

}  // namespace app
