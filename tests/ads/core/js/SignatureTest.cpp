// The signed page: which bodies and signature headers give the page's HTML.

#include <gtest/gtest.h>

#include "SDKCoreTestSupport.h"
#include "ads/core/js/GADSDKCoreSignature.h"
#include "ads/core/js/GADSDKCoreSigningKey.h"

namespace {

// Checks which combinations of body, signature header, time and public key make
// GADSDKCoreVerifiedHTML return the HTML after the colon, and which make it return nothing. The
// time and the age limit are passed in as fixed numbers, so the limits can be tested to the second
// without a clock. Bodies are signed with the development private key, so the accepted cases also
// show that the built-in public key is its counterpart. The last test keeps the body good and
// changes the key instead.
constexpr double kNow = 1800000000.0;  // seconds since 1970
constexpr double kMaxAge = 172800;

// The span borrows the string's memory, so the string must outlive the call that reads it.
std::span<const uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string webSafe(std::string text) {
    for (char& c : text) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    return text;
}

}  // namespace

TEST(SDKCoreSignatureTest, TheBuiltInKeyIsA3072BitPKCS1KeyIn532Characters) {
    const std::string key = GADSDKCoreSigningPublicKeyBase64();
    // 532 characters are 133 groups of four, or 399 bytes; one padding character brings that to
    // the 398 checked below.
    EXPECT_EQ(key.size(), 532u);
    auto der = GADDataFromWebSafeBase64String(key);
    ASSERT_TRUE(der);
    EXPECT_EQ(der->size(), 398u);
}

TEST(SDKCoreSignatureTest, AcceptsOnlyWellSignedRecentBodiesWithHTML) {
    // The HTML holds a colon of its own, so the cases pass only if the body is split at the first
    // one.
    const std::string page = "<html>a:b</html>";
    const std::string fresh = "1800000000000:" + page;
    // 1800000000 minus 172800 is 1799827200 seconds, written in milliseconds. The limit itself is
    // still accepted, in both directions; one second beyond is not.
    const std::string atPastLimit = "1799827200000:" + page;
    const std::string atFutureLimit = "1800172800000:" + page;
    const std::string pastLimitPlusOne = "1799827199000:" + page;
    const std::string futureLimitPlusOne = "1800172801000:" + page;
    const std::string nothingAfter = "1800000000000:";
    const std::string notANumber = "nan:" + page;
    const std::string noColon = "1800000000000";
    const std::string fraction = "1800000000000.5:" + page;
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> header;
        std::optional<std::string> html;
    };
    // Bodies with a bad time or no HTML are signed correctly, so a refusal there cannot be put
    // down to the signature.
    const std::vector<Case> cases = {
        {"valid", fresh, sdkcoretest::signatureOf(fresh), page},
        {"web-safe header", fresh, webSafe(sdkcoretest::signatureOf(fresh)), page},
        {"exactly the age limit in the past", atPastLimit, sdkcoretest::signatureOf(atPastLimit), page},
        {"exactly the age limit in the future", atFutureLimit, sdkcoretest::signatureOf(atFutureLimit), page},
        {"a fractional time", fraction, sdkcoretest::signatureOf(fraction), page},
        {"one second too old", pastLimitPlusOne, sdkcoretest::signatureOf(pastLimitPlusOne), std::nullopt},
        {"one second too far ahead", futureLimitPlusOne, sdkcoretest::signatureOf(futureLimitPlusOne), std::nullopt},
        {"tampered body", fresh + " ", sdkcoretest::signatureOf(fresh), std::nullopt},
        {"missing header", fresh, std::nullopt, std::nullopt},
        {"empty header", fresh, std::string(), std::nullopt},
        {"undecodable header", fresh, std::string("!!!"), std::nullopt},
        {"nothing after the colon", nothingAfter, sdkcoretest::signatureOf(nothingAfter), std::nullopt},
        {"no colon", noColon, sdkcoretest::signatureOf(noColon), std::nullopt},
        {"a time that is no number", notANumber, sdkcoretest::signatureOf(notANumber), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GADSDKCoreVerifiedHTML(c.header, bytes(c.body), kNow, kMaxAge, GADSDKCoreSigningPublicKeyBase64()),
                  c.html)
            << c.name;
    }
}

TEST(SDKCoreSignatureTest, AnotherKeyOrAnUnusableKeyVerifiesNothing) {
    const std::string body = "1800000000000:<html></html>";
    // This header holds under the built-in key, so the key is the only thing wrong in the loop
    // below.
    const std::string header = sdkcoretest::signatureOf(body);
    auto other = platform::RSAPrivateKey::generate(3072);
    ASSERT_TRUE(other);
    // The other key as PKCS #1 DER: the SubjectPublicKeyInfo minus its 24-byte header.
    const auto spki = other->publicKeyDER();
    // The 24 bytes are 4 for the outer sequence, 15 for the algorithm and 5 for the bit string's
    // start. Without the cut the key would be refused for its form, and the test would say nothing
    // about a wrong key.
    const std::vector<uint8_t> pkcs1(spki.begin() + 24, spki.end());
    auto small = platform::RSAPrivateKey::generate(2048);
    ASSERT_TRUE(small);
    const auto smallSPKI = small->publicKeyDER();
    // The header is 24 bytes here too, as the lengths of a 2048-bit key still take two bytes.
    const std::vector<uint8_t> smallPKCS1(smallSPKI.begin() + 24, smallSPKI.end());
    const auto smallBody = std::string("1800000000000:<html></html>");
    const auto smallSignature = small->signPSSSHA256(bytes(smallBody));
    for (const auto& key : {GADBase64EncodedStringFromData(pkcs1), std::string("not a key"), std::string()}) {
        EXPECT_EQ(GADSDKCoreVerifiedHTML(header, bytes(body), kNow, kMaxAge, key), std::nullopt) << key;
    }
    // A key of the wrong size is refused even when its signature holds.
    EXPECT_EQ(GADSDKCoreVerifiedHTML(GADBase64EncodedStringFromData(*smallSignature), bytes(smallBody), kNow, kMaxAge,
                                     GADBase64EncodedStringFromData(smallPKCS1)),
              std::nullopt);
}
