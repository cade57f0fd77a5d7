// The request-signal blob, opened by the devserver's check with the development private key.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "BlobCheck.h"
#include "ErrorReports.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADBase64.h"
#include "ads/request/client/GADEncryptSignalBlob.h"
#include "net/NetTestSupport.h"
#include "platform/net/URLSession.h"
#include "platform/util/Base64.h"
#include "platform/util/Hex.h"

using platform::Value;

namespace {

using clienttest::blobBytes;
using clienttest::CheckAnswer;
using clienttest::field;
using clienttest::openOnServer;

class BlobTest : public ::testing::Test {
protected:
    // The settings object is shared by the whole process, so values overridden in one test would
    // otherwise reach the next one.
    void TearDown() override {
        GADSettings::sharedInstance()->resetToDefaults();
        GADSettings::sharedInstance()->flush();
    }
};

TEST_F(BlobTest, TheServerOpensTheBlobOfOneCharacter) {
    const auto blob = GADEncryptSignalBlob("a");
    ASSERT_TRUE(blob);
    // 5 + 128 + 1 + 4 + 16 + 16 + 20 = 190 bytes, 254 characters without padding.
    EXPECT_EQ(blob->size(), 254u);
    // The web-safe alphabet writes - and _ in place of + and /, so the blob can stand in a URL
    // query as it is.
    EXPECT_EQ(blob->find_first_of("=+/"), std::string::npos);

    const CheckAnswer answer = openOnServer(*blob);
    ASSERT_EQ(answer.status, 200) << answer.body.description();
    EXPECT_EQ(field(answer.body, "text"), "a");
    // The server counts decoded bytes, hence 190 here against the 254 characters checked above.
    EXPECT_EQ(answer.body.find("length")->integerValue(), 190);
    // The setting holds the identifier as web-safe Base64 and the server answers in hex, so it is
    // decoded and encoded again before the comparison.
    const auto identifier = GADDataFromWebSafeBase64String(GADSettings::sharedInstance()->stringForKey("blob_kb"));
    ASSERT_TRUE(identifier);
    EXPECT_EQ(field(answer.body, "key_id"), platform::hexEncode(*identifier));
}

TEST_F(BlobTest, TheServerOpensAQueryText) {
    // The text holds percent escapes, & and =, which must come back byte for byte: %2F must not
    // turn into a slash on the way.
    const std::string query = "slotname=%2F6499%2Fexample&u_w=390&msid=com.example.radio&sz=320x50";
    const auto blob = GADEncryptSignalBlob(query);
    ASSERT_TRUE(blob);
    const CheckAnswer answer = openOnServer(*blob);
    ASSERT_EQ(answer.status, 200) << answer.body.description();
    EXPECT_EQ(field(answer.body, "text"), query);
    // 68 bytes of text pad to 80 bytes of ciphertext.
    EXPECT_EQ(answer.body.find("length")->integerValue(), 5 + 128 + 1 + 4 + 16 + 80 + 20);
}

TEST_F(BlobTest, TwoRunsDifferAfterTheKeyIdentifier) {
    const auto first = GADEncryptSignalBlob("a");
    const auto second = GADEncryptSignalBlob("a");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    const auto firstBytes = blobBytes(*first);
    const auto secondBytes = blobBytes(*second);
    ASSERT_TRUE(firstBytes && secondBytes);
    // The first five bytes are the key identifier, which depends on the settings alone. As they
    // match, the difference found above must lie in the bytes after them.
    EXPECT_TRUE(std::equal(firstBytes->begin(), firstBytes->begin() + 5, secondBytes->begin()));
}

// The HMAC guards the 00 byte, the check bytes, the IV and the ciphertext; the key identifier
// and the wrapped keys have checks of their own.
TEST_F(BlobTest, TheServerRefusesAChangedByte) {
    // Offsets follow the blob's layout for a one-character text: identifier 0 to 4, wrapped keys 5
    // to 132, the 00 byte at 133, check bytes 134 to 137, IV 138 to 153, ciphertext 154 to 169 and
    // HMAC 170 to 189. So 5 + 128 + 3 = 136 is the third check byte, and 5 + 128 + 21 + 15 = 169
    // is the last byte of ciphertext.
    const struct {
        size_t offset;
        const char* error;
    } cases[] = {
        {0, "unknown key identifier"},
        {5 + 128, "HMAC mismatch"},
        {5 + 128 + 3, "HMAC mismatch"},
        {5 + 128 + 5 + 2, "HMAC mismatch"},
        {5 + 128 + 21 + 15, "HMAC mismatch"},
        {189, "HMAC mismatch"},
    };
    for (const auto& c : cases) {
        const auto blob = GADEncryptSignalBlob("a");
        ASSERT_TRUE(blob);
        auto bytes = *blobBytes(*blob);
        ASSERT_EQ(bytes.size(), 190u);
        // XOR with a nonzero mask is sure to change the byte. The length stays at 190, so the
        // refusal comes from the content and not from the size.
        bytes[c.offset] ^= 0x40;
        const std::string changed = platform::base64Encode(bytes, platform::Base64Alphabet::WebSafe, platform::Base64Padding::Omit);
        const CheckAnswer answer = openOnServer(changed);
        EXPECT_EQ(answer.status, 400) << c.offset;
        EXPECT_EQ(field(answer.body, "error"), c.error) << c.offset;
    }
}

TEST_F(BlobTest, KeyKnownToTheServerChecksTheKeyRecord) {
    // The check bytes are the first four of SHA-1 over 00 00 00 10 and the two keys.
    const std::vector<uint8_t> aes(16, 0x00), hmac(16, 0x00);
    // The result already carries the leading 00 byte, so it is five bytes long and matches the 1 +
    // 4 in the blob's size sum.
    const auto check = GADBlobKeyCheck(aes, hmac);
    ASSERT_EQ(check.size(), 5u);
    EXPECT_EQ(check[0], 0x00);
    // Different fill bytes show which key ends up where: four header bytes, the first key at 4 to
    // 19, two more header bytes at 20 and 21, the second key at 22 to 37, 38 bytes in all.
    const auto material = GADBlobKeyMaterial(std::vector<uint8_t>(16, 0xAA), std::vector<uint8_t>(16, 0xBB));
    ASSERT_EQ(material.size(), 38u);
    EXPECT_EQ(platform::hexEncode(std::span(material).first(4)), "08031210");
    EXPECT_EQ(material[4], 0xAA);
    EXPECT_EQ(platform::hexEncode(std::span(material).subspan(20, 2)), "1a10");
    EXPECT_EQ(material[22], 0xBB);
    EXPECT_EQ(material[37], 0xBB);
}

TEST_F(BlobTest, HMACOfRFC2202) {
    // RFC 2202 test case 2: key "Jefe", "what do ya want for nothing?".
    const std::string text = "what do ya want for nothing?";
    std::vector<uint8_t> data(text.begin(), text.end());
    const std::string key = "Jefe";
    // The vector is both input and output: the HMAC is taken over its present content and its 20
    // bytes are appended, so the digest starts at text.size().
    GADAppendHMACSHA1(data, std::vector<uint8_t>(key.begin(), key.end()));
    ASSERT_EQ(data.size(), text.size() + 20);
    EXPECT_EQ(platform::hexEncode(std::span(data).subspan(text.size())), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

TEST_F(BlobTest, FailuresAreReportedAndGiveNoBlob) {
    // Each row spoils one setting and leaves the others at their defaults, so one message has one
    // cause. The two blob_kb lengths lie on either side of the required five bytes. The last
    // blob_k value is well-formed Base64, so it passes the decoding step and fails when the key is
    // made from it.
    const struct {
        const char* key;
        const char* value;
        const char* message;
    } cases[] = {
        {"blob_k", "", "Blob encryption: Empty public key in settings."},
        {"blob_kb", "", "Blob encryption: Empty public key hashed bytes in settings."},
        {"blob_kb", "AAAAAA", "Blob encryption: Public key hashed bytes from settings had an invalid length."},  // 4 bytes
        {"blob_kb", "AAAAAAAA", "Blob encryption: Public key hashed bytes from settings had an invalid length."},  // 6 bytes
        {"blob_k", "not base64!", "Blob encryption: Public get from settings failed to decode from base64."},
        {"blob_k", "AAECAwQFBgcICQ", "Blob encryption: Failed to generate SecKeyRef from public key."},
    };
    for (const auto& c : cases) {
        adstest::setSettings({{c.key, Value(c.value)}});
        adstest::ErrorReports reports;
        EXPECT_FALSE(GADEncryptSignalBlob("a")) << c.key << "=" << c.value;
        EXPECT_EQ(reports.count(c.message), 1u) << c.message;
        // Reset inside the loop, so that a spoiled blob_k can't still be in force when a blob_kb
        // row runs and produce the wrong message.
        GADSettings::sharedInstance()->resetToDefaults();
        GADSettings::sharedInstance()->flush();
    }
}

// An empty text is not treated as a failure: the caller gets no blob, as in the failing cases, but
// no error is reported.
TEST_F(BlobTest, AnEmptyTextGivesNoBlobSilently) {
    adstest::ErrorReports reports;
    EXPECT_FALSE(GADEncryptSignalBlob(""));
    EXPECT_TRUE(reports.messages().empty());
}

}  // namespace
