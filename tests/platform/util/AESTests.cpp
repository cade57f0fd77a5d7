/*
 * Checks AES-128 in CBC mode with PKCS#7 padding against a known result, by round trips at lengths
 * around the block size, and with input that has to be refused. The tests share one key and one
 * initial vector, decoded from hex before they run. Refusal is an empty optional, both for
 * encryption and for decryption.
 */
#include "platform/util/AES.h"

#include <gtest/gtest.h>

#include "platform/util/Hex.h"

namespace platform {
namespace {

// Reads two digits at a time; a single digit left at the end is dropped.
std::vector<uint8_t> fromHex(std::string_view hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

const std::vector<uint8_t> kKey = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
const std::vector<uint8_t> kIV = fromHex("000102030405060708090a0b0c0d0e0f");

TEST(AESTest, KnownCBCVectorThenPadding) {
    // Two full blocks of a published CBC vector; PKCS#7 then adds a whole block of padding.
    const auto plain = fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    const auto cipher = aes128CBCEncrypt(kKey, kIV, plain);
    ASSERT_TRUE(cipher);
    ASSERT_EQ(cipher->size(), 48u);
    // Only the first 32 bytes are compared, as the last 16 hold the encrypted padding block.
    EXPECT_EQ(hexEncode(std::span(*cipher).first(32)),
              "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
    EXPECT_EQ(aes128CBCDecrypt(kKey, kIV, *cipher), plain);
}

TEST(AESTest, RoundTripLengths) {
    for (const size_t length : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{100}}) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> plain(length, 0x5a);
        const auto cipher = aes128CBCEncrypt(kKey, kIV, plain);
        ASSERT_TRUE(cipher);
        // Padding is added even to whole blocks: 15 bytes give 16, but 16 give 32 and none give
        // 16.
        EXPECT_EQ(cipher->size(), (length / 16 + 1) * 16);
        EXPECT_EQ(aes128CBCDecrypt(kKey, kIV, *cipher), plain);
    }
}

TEST(AESTest, RejectsBadParametersAndCiphertext) {
    const auto cipher = *aes128CBCEncrypt(kKey, kIV, std::vector<uint8_t>(20, 1));
    auto wrongPadding = cipher;
    // Changing a byte of the last block garbles all of that block when decrypted, padding
    // included.
    wrongPadding.back() ^= 0xFF;
    const std::vector<uint8_t> shortKey(15, 0);
    EXPECT_EQ(aes128CBCEncrypt(shortKey, kIV, cipher), std::nullopt);
    EXPECT_EQ(aes128CBCEncrypt(kKey, std::vector<uint8_t>(8, 0), cipher), std::nullopt);
    EXPECT_EQ(aes128CBCDecrypt(kKey, kIV, std::span(cipher).first(31)), std::nullopt);
    // Even an empty text encrypts to one block, so empty ciphertext cannot be valid.
    EXPECT_EQ(aes128CBCDecrypt(kKey, kIV, std::vector<uint8_t>{}), std::nullopt);
    EXPECT_EQ(aes128CBCDecrypt(kKey, kIV, wrongPadding), std::nullopt);
}

}  // namespace
}  // namespace platform
