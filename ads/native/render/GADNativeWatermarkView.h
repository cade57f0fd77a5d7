#pragma once
// The watermark a server may lay over a native ad: a PNG repeated over the ad view as a pattern,
// at the image's own size, that lets touches through.

#include <memory>
#include <string_view>

namespace platform {
class UIView;
}

class GADNativeWatermarkView {
public:
    // Base64 PNG text, characters outside the alphabet ignored, read at the main screen's scale.
    // Null for empty text or bytes that are no image. Main thread.
    static std::shared_ptr<platform::UIView> make(std::string_view base64PNG);
};
