#pragma once
// Artwork for the Now Playing information: its size and a handler that returns the image for a
// requested size. The image is handed over as its encoded bytes (PNG or JPEG, as downloaded),
// which is what the desktop's media integration needs to show it.

#include <functional>

#include "platform/foundation/Value.h"
#include "platform/util/Geometry.h"

namespace platform {

class MPMediaItemArtwork {
public:
    using RequestHandler = std::function<Value::Data(CGSize size)>;

    MPMediaItemArtwork(CGSize boundsSize, RequestHandler requestHandler);

    CGSize bounds() const { return bounds_; }
    // The handler's image for `size`; empty when there is no handler.
    Value::Data imageWithSize(CGSize size) const;

private:
    CGSize bounds_;
    RequestHandler handler_;
};

}  // namespace platform
