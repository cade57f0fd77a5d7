#pragma once
// The opaque "params" text of the SDK Core page's signal encryption, and its reverse for the ad
// server. The text is web-safe Base64 (no padding) of
//     IV (16) ‖ AES-128-CBC-PKCS#7(JSON text of the signals) ‖ HMAC-SHA-256(IV ‖ ciphertext)
// under a 32-byte key: 16 bytes of AES key, then 16 of HMAC key. The page holds the same key
// (embedded when it is served), since only the devserver reads what it writes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devserver::sdkcore {

class ParamsCipher {
public:
    // A fresh random key.
    ParamsCipher();
    // nullopt unless `key` is 32 bytes.
    static std::optional<ParamsCipher> withKey(std::vector<uint8_t> key);

    // The key as 64 lower-case hex digits, for the page.
    std::string keyHex() const;

    std::string encrypt(std::string_view plaintext) const;
    // nullopt for text that is not this cipher's output (bad Base64, too short, wrong tag or
    // padding).
    std::optional<std::string> decrypt(std::string_view params) const;

private:
    explicit ParamsCipher(std::vector<uint8_t> key) : key_(std::move(key)) {}
    std::vector<uint8_t> key_;
};

}  // namespace devserver::sdkcore
