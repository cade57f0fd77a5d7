/*
 * Reads the video flags from a dictionary, with a default for each missing one, and writes them
 * back as request parameters nested under "video".
 */
#include "ads/video/controller/GADVideoOptions.h"

using platform::Value;

namespace {

bool flag(const Value::Dictionary& dictionary, const char* key, bool absent) {
    auto found = dictionary.find(key);
    // Only a missing key gives the default; a value that is present goes through boolValue()
    // whatever its type.
    return found == dictionary.end() ? absent : found->second.boolValue();
}

}  // namespace

GADVideoOptions::GADVideoOptions(const Value::Dictionary& dictionary)
    : startMuted_(flag(dictionary, "startMuted", true)),
      customControlsRequested_(flag(dictionary, "customControlsRequested", false)),
      clickToExpandRequested_(flag(dictionary, "clickToExpandRequested", false)) {}

// The copy has its own flags, so later setter calls on one object do not show in the other.
std::shared_ptr<GADAdLoaderOptions> GADVideoOptions::copy() const { return std::make_shared<GADVideoOptions>(*this); }

std::optional<Value::Dictionary> GADVideoOptions::requestParameters() const {
    return Value::Dictionary{{"video", Value::dictionary({{"startMuted", Value(startMuted_)},
                                                          {"customControlsRequested", Value(customControlsRequested_)},
                                                          {"clickToExpandRequested", Value(clickToExpandRequested_)}})}};
}
