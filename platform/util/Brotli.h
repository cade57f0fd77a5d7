#pragma once
// Brotli (RFC 7932) compression of request bodies, and the matching decompression for those
// that receive them.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// Brotli's quality levels run from 0 (fastest) to 11 (smallest, the default).
inline constexpr int kBrotliBestQuality = 11;

// The compressed form of `input`. With `capacity`, the result must fit in that many bytes,
// otherwise nullopt (as a fixed destination buffer would fail).
std::optional<std::vector<uint8_t>> brotliCompress(std::span<const uint8_t> input,
                                                   std::optional<size_t> capacity = std::nullopt,
                                                   int quality = kBrotliBestQuality);

// The decompressed bytes; nullopt for a corrupt or truncated stream, bytes after the end of the
// stream, or output beyond `maxOutputSize`.
std::optional<std::vector<uint8_t>> brotliDecompress(std::span<const uint8_t> input, size_t maxOutputSize);

}  // namespace platform
