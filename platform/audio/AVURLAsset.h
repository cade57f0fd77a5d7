#pragma once
// An asset at a URL: for this player, a live audio stream. Creating one fetches nothing; the
// stream is requested when an item of the asset is given to a player.

#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"

namespace platform {

class AVURLAsset : public Object {
public:
    // `url` is the absolute URL text. `options` is accepted for the phone's signature; no option
    // changes how a live stream is fetched.
    static std::shared_ptr<AVURLAsset> make(std::string url, Value::Dictionary options = {});
    static std::shared_ptr<AVURLAsset> make(const platform::URL& url, Value::Dictionary options = {});

    const std::string& URL() const { return url_; }

private:
    explicit AVURLAsset(std::string url) : url_(std::move(url)) {}
    std::string url_;
};

}  // namespace platform
