#pragma once
// The station's outside hosts, read from the main bundle's Info.plist, each written as
// host[:port]: the configuration host, the streaming host and the cover-art search host. The
// shipped bundle names reserved example hosts; the demo and the tests write the local server's
// address into a copy of the bundle.
//
// Thread-safe (the main bundle is immutable once made).

#include <optional>
#include <string>
#include <string_view>

namespace app {

inline constexpr const char* kStationConfigurationHostKey = "StationConfigurationHost";
inline constexpr const char* kStreamingHostKey = "StreamingHost";
inline constexpr const char* kArtworkSearchHostKey = "ArtworkSearchHost";

// The value of `key` when it is a well-formed host[:port]; nullopt otherwise, so that a broken
// value never becomes part of some other URL.
std::optional<std::string> stationHost(std::string_view key);

// "https://<host[:port]><path>" for the host under `key`, when there is one.
std::optional<std::string> stationHTTPSURL(std::string_view key, std::string_view path);

}  // namespace app
