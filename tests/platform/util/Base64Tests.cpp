/*
 * Checks Base64 both ways: exact encodings, the two alphabets with and without padding, strict and
 * lenient decoding, and round trips over binary data. Decoding gives an optional, so text that
 * decodes to no bytes is told apart from text that is refused. With default options decoding is
 * strict: it takes the standard alphabet, requires full padding and permits no stray characters.
 */
#include "platform/util/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64Test, RFC4648Vectors) {
    struct Case {
        const char* plain;
        const char* encoded;
    };
    // Lengths 0 to 6 meet each remainder of division by three: one byte left over gives two
    // padding signs, two give one, and none gives no padding.
    const Case cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(base64Encode(std::string_view(c.plain)), c.encoded);
        EXPECT_EQ(base64Decode(c.encoded), bytes(c.plain));
        // These encodings hold no character on which the alphabets differ, so web-safe decoding
        // gives the same bytes.
        EXPECT_EQ(base64Decode(c.encoded, {Base64Alphabet::WebSafe}), bytes(c.plain));
    }
}

TEST(Base64Test, WebSafeAlphabetAndPadding) {
    // These bytes split into the six-bit values 62, 63 and 60. The first two are exactly the
    // values the alphabets write differently, and the third is 8 in both.
    const std::vector<uint8_t> fbff = {0xFB, 0xFF};
    EXPECT_EQ(base64Encode(fbff), "+/8=");
    EXPECT_EQ(base64Encode(fbff, Base64Alphabet::WebSafe), "-_8=");
    EXPECT_EQ(base64Encode(fbff, Base64Alphabet::WebSafe, Base64Padding::Omit), "-_8");

    struct Case {
        const char* text;
        Base64Alphabet alphabet;
        // An empty optional means the text has to be refused.
        std::optional<std::vector<uint8_t>> expected;
    };
    const Case cases[] = {
        {"-_8=", Base64Alphabet::WebSafe, fbff},
        {"-_8", Base64Alphabet::WebSafe, fbff},
        {"+/8=", Base64Alphabet::WebSafe, fbff},  // web-safe decoding accepts the standard form
        {"-_8=", Base64Alphabet::Standard, std::nullopt},
        {"+/8", Base64Alphabet::Standard, std::nullopt},  // standard text must be padded
        {"-_8.", Base64Alphabet::WebSafe, std::nullopt},  // dots are not padding
        {"Zg", Base64Alphabet::WebSafe, bytes("f")},
        {"Zg=", Base64Alphabet::WebSafe, std::nullopt},  // padding, when present, must be complete
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(base64Decode(c.text, {c.alphabet}), c.expected);
    }
}

TEST(Base64Test, RejectsMalformedInput) {
    const char* bad[] = {
        "Zg==\n",     // line break
        " Zm9v",      // space
        "Zm9v!",      // foreign character
        "Z",          // a single leftover digit cannot hold a byte
        "Zm9vY",      // same after a full group
        "Zg==Zg==",   // data after padding
        "Z=g=",       // padding in the middle
        "Zg===",      // too much padding
        "====",       // padding alone
        "Zm9",        // unpadded standard text
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_EQ(base64Decode(text), std::nullopt);
    }
}

TEST(Base64Test, IgnoreUnknownCharacters) {
    // The second option skips characters outside the alphabet. Padding signs are not skipped; they
    // still have to be complete and last.
    const Base64DecodingOptions lenient{Base64Alphabet::Standard, true};
    EXPECT_EQ(base64Decode("Zm9v\r\nYmFy", lenient), bytes("foobar"));
    EXPECT_EQ(base64Decode(" Z g = = ", lenient), bytes("f"));
    EXPECT_EQ(base64Decode("Zm9v*YmE=", lenient), bytes("fooba"));
    // Unknown characters are skipped, but broken structure still fails.
    EXPECT_EQ(base64Decode("Zg==Zg==", lenient), std::nullopt);
    // With the line break skipped one digit is left, which holds six bits, too few for a byte.
    EXPECT_EQ(base64Decode("Z\n", lenient), std::nullopt);
}

TEST(Base64Test, RoundTripsEveryByteValue) {
    std::vector<uint8_t> all;
    for (int i = 0; i < 256; ++i) {
        all.push_back(static_cast<uint8_t>(i));
    }
    for (size_t length = 0; length <= 5; ++length) {
        // Cutting 0 to 5 bytes off the end gives lengths 256 down to 251, so each padding form
        // comes up twice; the uncut input holds all the byte values.
        const std::vector<uint8_t> input(all.begin(), all.end() - static_cast<long>(length));
        for (const auto alphabet : {Base64Alphabet::Standard, Base64Alphabet::WebSafe}) {
            const std::string text = base64Encode(input, alphabet);
            // Characters that belong only to the other alphabet must not appear in the text.
            EXPECT_EQ(text.find_first_of(alphabet == Base64Alphabet::WebSafe ? "+/" : "-_"), std::string::npos);
            EXPECT_EQ(base64Decode(text, {alphabet}), input);
        }
        // Leaving out the padding is tried with the web-safe alphabet alone, since strict standard
        // decoding refuses unpadded text.
        EXPECT_EQ(base64Decode(base64Encode(input, Base64Alphabet::WebSafe, Base64Padding::Omit),
                               {Base64Alphabet::WebSafe}),
                  input);
    }
}

}  // namespace
}  // namespace platform
