// The parameters of a creative's video actions. The input is a raru URL; its query is read as the
// action road reads it (names lower-cased), then made into a video configuration. The snapshot of
// a configuration holds its eighteen entries with their kinds, and, when every interval is a
// finite number, makes the same configuration again; the creative's later buffer changes leave
// the fixed values alone.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ads/core/net/GADQueryParameters.h"
#include "ads/video/config/GADVideoConfiguration.h"

namespace {

const char* const kIntegers[] = {"maxBufferBytes", "videoAssetLoaderMaxContentSizeInBytes",
                                 "videoAssetMaxLoadableChunkSizeInBytes",
                                 "assetLoadingPlayerItemMaxContentLoadingFailedAttempts",
                                 "assetLoadingPlayerItemMaxDataLoadingFailedAttempts",
                                 "assetLoadingPlayerItemNoBufferUpdateMaxContentSize", "playerId"};
const char* const kBooleans[] = {"enableAVPlayerPlaybackBuffering", "enableAdvanceBufferingControl",
                                 "enableInMemoryVideoBuffer", "videoBufferShouldIgnoreCanPlayThrough"};
const char* const kMilliseconds[] = {"bufferForPlaybackMs", "bufferForPlaybackAfterRebufferMs", "minBufferMs",
                                     "maxBufferMs", "videoAssetLoaderMaxDownloadWaitTimeMs",
                                     "assetLoadingPlayerItemRefreshTimeMs", "precacheUpdateCheckMs"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<platform::URL> url =
        platform::URL::fromString(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!url) return 0;
    platform::Value::Dictionary parameters;
    for (const auto& [name, value] : GADQueryParametersFromURL(url, GADQueryNameCase::LowerCased)) {
        parameters[name] = value;
    }

    auto configuration = GADVideoConfiguration::make(parameters);
    const platform::Value::Dictionary snapshot = configuration->dictionary();
    if (snapshot.size() != 18) std::abort();
    bool finite = true;
    for (const char* key : kIntegers)
        if (!snapshot.contains(key) || !snapshot.at(key).isInteger()) std::abort();
    for (const char* key : kBooleans)
        if (!snapshot.contains(key) || !snapshot.at(key).isBool()) std::abort();
    for (const char* key : kMilliseconds) {
        if (!snapshot.contains(key) || !snapshot.at(key).isNumber()) std::abort();
        finite = finite && std::isfinite(snapshot.at(key).doubleValue());
    }
    if (finite && GADVideoConfiguration::make(snapshot)->dictionary() != snapshot) std::abort();
    (void)platform::Value(snapshot).toJSON();

    configuration->updateDynamicConfigurationWithDictionary(parameters);
    if (configuration->videoPlayerID() != snapshot.at("playerId").integerValue()) std::abort();
    if (configuration->precacheMaxBufferBytes() != snapshot.at("maxBufferBytes").integerValue()) std::abort();
    (void)configuration->maxBufferTimeInterval();
    return 0;
}
