#pragma once
// Keyed message authentication codes (RFC 2104) over the digests of Digest.h.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/util/Digest.h"

namespace platform {

// The HMAC of `data` under `key`; as long as the algorithm's digest.
std::vector<uint8_t> hmac(DigestAlgorithm algorithm, std::span<const uint8_t> key, std::span<const uint8_t> data);

}  // namespace platform
