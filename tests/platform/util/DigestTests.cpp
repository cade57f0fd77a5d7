#include "platform/util/Digest.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(DigestTest, KnownVectors) {
    struct Case {
        DigestAlgorithm algorithm;
        std::string input;
        const char* hex;
    };
    const std::string million(1000000, 'a');
    const Case cases[] = {
        {DigestAlgorithm::MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {DigestAlgorithm::MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {DigestAlgorithm::MD5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {DigestAlgorithm::SHA1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {DigestAlgorithm::SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {DigestAlgorithm::SHA1, million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {DigestAlgorithm::SHA256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {DigestAlgorithm::SHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {DigestAlgorithm::SHA256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 20));
        EXPECT_EQ(hexDigest(c.algorithm, c.input), c.hex);
        EXPECT_EQ(digest(c.algorithm, c.input).size(), digestLength(c.algorithm));
    }
    EXPECT_EQ(digestLength(DigestAlgorithm::MD5), 16u);
    EXPECT_EQ(digestLength(DigestAlgorithm::SHA1), 20u);
    EXPECT_EQ(digestLength(DigestAlgorithm::SHA256), 32u);
}

TEST(DigestTest, BinaryInputIncludingZeroBytes) {
    const std::vector<uint8_t> data = {0x00, 0xFF, 0x00};
    const std::string asText("\0\xff\0", 3);
    EXPECT_EQ(digest(DigestAlgorithm::SHA256, data), digest(DigestAlgorithm::SHA256, asText));
    EXPECT_NE(hexDigest(DigestAlgorithm::MD5, data), hexDigest(DigestAlgorithm::MD5, std::string_view("\0\xff", 2)));
}

}  // namespace
}  // namespace platform

#include "platform/util/HMAC.h"
#include "platform/util/Hex.h"

namespace platform {
namespace {

std::vector<uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

TEST(HMACTest, KnownVectors) {
    struct Case {
        DigestAlgorithm algorithm;
        std::vector<uint8_t> key;
        std::string data;
        const char* hex;
    };
    const Case cases[] = {
        {DigestAlgorithm::SHA1, std::vector<uint8_t>(20, 0x0b), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {DigestAlgorithm::SHA1, bytesOf("Jefe"), "what do ya want for nothing?",
         "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {DigestAlgorithm::SHA1, {}, "", "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"},
        {DigestAlgorithm::SHA256, bytesOf("Jefe"), "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {DigestAlgorithm::MD5, bytesOf("Jefe"), "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(hexEncode(hmac(c.algorithm, c.key, bytesOf(c.data))), c.hex);
    }
}

}  // namespace
}  // namespace platform
