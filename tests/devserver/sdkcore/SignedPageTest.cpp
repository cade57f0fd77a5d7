// The signed page: the body "<ms>:<html>", its signature header, and every variant the controls
// switch to.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <span>

#include "PageTestFixture.h"
#include "platform/util/Base64.h"
#include "platform/util/RSAPublicKey.h"

using platform::Value;
using namespace sdkcoretest;

namespace {

constexpr const char* kSignedPath = "/mads/static/mad/sdk/native/sdk-core-loader-inline.html?rcd=1";

// Reads the DER bytes from disk on each call. The path is printed on failure, since a wrong build
// setting shows up here first.
platform::RSAPublicKey developmentPublicKey() {
    std::ifstream file(SDK_CORE_PUBLIC_KEY_DER, std::ios::binary);
    std::vector<uint8_t> der((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto key = platform::RSAPublicKey::fromDER(der);
    EXPECT_TRUE(key.ok()) << SDK_CORE_PUBLIC_KEY_DER;
    return *key;
}

// The signature covers the whole body, timestamp and colon included, so the body must be passed
// exactly as received. A header that does not decode in the given alphabet counts as not verified
// instead of failing the test, which lets the variants test expect false.
bool verifies(const std::string& body, const std::string& header, platform::Base64Alphabet alphabet) {
    auto signature = platform::base64Decode(header, {.alphabet = alphabet});
    if (!signature) return false;
    auto verified = developmentPublicKey().verifyPSSSHA256(
        std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()), *signature);
    return verified.ok() && *verified;
}

// HTTP header names ignore case, so the lower-case and the capitalised spelling are both accepted.
// With no such header the result is nullopt, which the missing_header variant relies on.
std::optional<std::string> signatureHeader(const HTTPAnswer& answer) {
    for (const auto& [name, value] : answer.headers) {
        if (name == "x-raze-signature-sdk-1" || name == "X-Raze-Signature-Sdk-1") return value;
    }
    return std::nullopt;
}

// Makes plain HTTP requests and needs no web view, so it does not build on PageTest. Controls are
// reset before each test because the devserver is shared by the whole program and would otherwise
// keep the last test's variant.
class SignedPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR);
        resetControls();
    }
    // The control must be posted before the page is requested, as it decides how that page is
    // built. It has to be valid JSON because the parsed value is used unchecked; malformed
    // controls are sent directly in RefusesBadControls.
    static HTTPAnswer fetch(const std::string& control) {
        postControl(serverURL("/sdkcore/control/signed"), *Value::fromJSON(control));
        return send(serverURL(kSignedPath));
    }
};

}  // namespace

// The fixed timestamp makes the start of the body predictable. rfind with position 0 matches only
// at the very beginning, so this is a starts-with check.
TEST_F(SignedPageTest, TheBodyIsTheTimestampAndThePageSignedWithTheDevelopmentKey) {
    const auto answer = fetch(R"({"timestamp_ms": 1700000000000})");
    ASSERT_EQ(answer.status, 200);
    ASSERT_EQ(answer.body.rfind("1700000000000:<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(answer.body.find("zivire.vira.request.adDictionary"), std::string::npos);
    const auto header = signatureHeader(answer);
    ASSERT_TRUE(header.has_value());
    EXPECT_TRUE(verifies(answer.body, *header, platform::Base64Alphabet::Standard));
}

TEST_F(SignedPageTest, Variants) {
    struct Case {
        const char* control;
        bool header;
        bool verifiesStandard;
        bool verifiesWebSafe;
    };
    const Case cases[] = {
        {R"({"variant": "valid", "timestamp_ms": 5})", true, true, true},
        {R"({"variant": "tampered", "timestamp_ms": 5})", true, false, false},
        {R"({"variant": "missing_header", "timestamp_ms": 5})", false, false, false},
        {R"({"variant": "web_safe_header", "timestamp_ms": 5})", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        const auto answer = fetch(c.control);
        ASSERT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body.rfind("5:<!DOCTYPE html>", 0), 0u);
        const auto header = signatureHeader(answer);
        EXPECT_EQ(header.has_value(), c.header);
        // missing_header ends here, as there is no signature to verify.
        if (!header) continue;
        // A web-safe header only fails the standard decoder when it holds "-" or "_".
        const bool webSafeOnly = header->find_first_of("-_") != std::string::npos;
        // The standard decoder is checked if the case expects it to succeed or if the header has
        // no "-" or "_". In the second case both alphabets read the same text, so a
        // web_safe_header must then verify as standard too, which is why the expected value joins
        // both flags. A web-safe header that does hold such a character skips this check. The
        // tampered variant runs it and expects false.
        if (c.verifiesStandard || !webSafeOnly) {
            EXPECT_EQ(verifies(answer.body, *header, platform::Base64Alphabet::Standard), c.verifiesStandard || c.verifiesWebSafe);
        }
        // For the valid variant this also requires the web-safe decoder to accept a header written
        // in the standard alphabet.
        EXPECT_EQ(verifies(answer.body, *header, platform::Base64Alphabet::WebSafe), c.verifiesWebSafe);
    }
}

TEST_F(SignedPageTest, AgeLimitTimestampsAreTheOnesAsked) {
    // 172800 s and 172801 s either side of a clock reading of 1 800 000 000 s.
    for (long long timestamp : {1800172800000LL, 1799827200000LL, 1800172801000LL, 1799827199000LL}) {
        SCOPED_TRACE(timestamp);
        // The number is spliced into the JSON text, giving for example {"timestamp_ms":
        // 1800172800000}. The offsets are two days exactly and two days plus one second, ahead and
        // behind. The server must sign and return them all as asked, without judging their age.
        const auto answer = fetch(R"({"timestamp_ms": )" + std::to_string(timestamp) + "}");
        EXPECT_EQ(answer.body.substr(0, answer.body.find(':')), std::to_string(timestamp));
        EXPECT_TRUE(verifies(answer.body, *signatureHeader(answer), platform::Base64Alphabet::Standard));
    }
}

// With no page the signed text is just "1700000000000:", so the colon must still be there and must
// still be part of what is signed.
TEST_F(SignedPageTest, NothingAfterTheColonIsStillSigned) {
    const auto answer = fetch(R"({"variant": "empty_html", "timestamp_ms": 1700000000000})");
    EXPECT_EQ(answer.body, "1700000000000:");
    EXPECT_TRUE(verifies(answer.body, *signatureHeader(answer), platform::Base64Alphabet::Standard));
}

// A 204 answer carries no body in HTTP, while 300 is outside the success range yet still delivers
// one.
TEST_F(SignedPageTest, Statuses) {
    struct Case {
        int status;
        bool body;
    };
    for (const Case c : {Case{204, false}, Case{300, true}}) {
        SCOPED_TRACE(c.status);
        const auto answer = fetch(R"({"timestamp_ms": 9, "status": )" + std::to_string(c.status) + "}");
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(!answer.body.empty(), c.body);
    }
}

TEST_F(SignedPageTest, WithoutATimestampTheClockIsUsed) {
    const auto answer = fetch("{}");
    // The stamp is the text before the first colon. If that does not start with a number, stoll
    // throws and the test fails.
    const long long stamp = std::stoll(answer.body.substr(0, answer.body.find(':')));
    // Any reading after 2023 and before 2100 is a clock reading in milliseconds.
    EXPECT_GT(stamp, 1700000000000LL);
    EXPECT_LT(stamp, 4102444800000LL);
}

// One control for each kind of mistake: an unknown variant, a timestamp that is a string, a status
// below HTTP's lowest code of 100, and an array in place of an object. They are sent directly
// because fetch drops the control's own answer, and the 400 is what matters here.
TEST_F(SignedPageTest, RefusesBadControls) {
    for (const char* body : {R"({"variant": "forged"})", R"({"timestamp_ms": "now"})", R"({"status": 99})", "[]"}) {
        SCOPED_TRACE(body);
        EXPECT_EQ(send(serverURL("/sdkcore/control/signed"), "POST", body).status, 400);
    }
}
