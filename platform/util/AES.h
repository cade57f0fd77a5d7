#pragma once
// AES-128 in CBC mode with PKCS#7 padding.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// nullopt unless the key and the IV are 16 bytes each. The ciphertext is a whole number of
// blocks, at least one (an empty plaintext becomes one block of padding).
std::optional<std::vector<uint8_t>> aes128CBCEncrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                                     std::span<const uint8_t> plaintext);
// nullopt also for a ciphertext that is not whole blocks or whose padding is wrong.
std::optional<std::vector<uint8_t>> aes128CBCDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                                     std::span<const uint8_t> ciphertext);

}  // namespace platform
