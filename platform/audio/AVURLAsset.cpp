/*
 * Creates assets that keep only the URL's text: the URL object overload passes its absolute string
 * to the other.
 */
#include "platform/audio/AVURLAsset.h"

namespace platform {

std::shared_ptr<AVURLAsset> AVURLAsset::make(std::string url, Value::Dictionary) {
    return std::shared_ptr<AVURLAsset>(new AVURLAsset(std::move(url)));
}

std::shared_ptr<AVURLAsset> AVURLAsset::make(const platform::URL& url, Value::Dictionary options) {
    return make(url.absoluteString(), std::move(options));
}

}  // namespace platform
