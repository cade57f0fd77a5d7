#pragma once
// Random numbers from the kernel's cryptographically secure source. Safe from any thread.

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

// Fills `bytes`; false only when the kernel source fails (the buffer is then unspecified).
[[nodiscard]] bool fillSecureRandomBytes(std::span<uint8_t> bytes);
// `count` secure random bytes; aborts the process if the kernel source fails, as a caller that
// asked for key material cannot continue with predictable bytes.
std::vector<uint8_t> secureRandomBytes(size_t count);

// A uniformly distributed 32-bit value.
uint32_t randomUInt32();
// A uniformly distributed value in [0, upperBound), without modulo bias; 0 when upperBound < 2.
uint32_t randomUniform(uint32_t upperBound);

}  // namespace platform
