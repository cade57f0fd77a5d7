#pragma once
// An artwork image as the player shows it: the decoded image (for its size) and the encoded
// bytes it came from (PNG or JPEG), which the Now Playing information hands on.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/kit/UIImage.h"

namespace app {

// Artwork, logos and backgrounds are small pictures; the app downloads no larger body than this,
// and refuses one as soon as its announced or received length passes it.
inline constexpr int64_t kMaxImageBytes = 16 << 20;

struct ArtworkImage {
    std::shared_ptr<platform::UIImage> image;
    std::vector<uint8_t> bytes;

    // nullptr when the bytes are not an image.
    static std::shared_ptr<const ArtworkImage> decode(std::vector<uint8_t> bytes);
};

}  // namespace app
