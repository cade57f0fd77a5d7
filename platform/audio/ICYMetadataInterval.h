#pragma once
// The "icy-metaint" response header of a stream: how many audio bytes come between two ICY
// metadata blocks. Stations send a positive decimal count; anything else means the stream has no
// interleaved titles and every byte is audio.

#include <cstddef>
#include <optional>
#include <string_view>

namespace platform {

// Largest interval accepted; a larger one is not a station's and is treated as malformed.
inline constexpr size_t kICYMaxMetadataInterval = 9'999'999;

// The interval, or nullopt when the value is not a decimal count from 1 to
// kICYMaxMetadataInterval (spaces and tabs around it are allowed).
std::optional<size_t> parseICYMetadataInterval(std::string_view value);

}  // namespace platform
