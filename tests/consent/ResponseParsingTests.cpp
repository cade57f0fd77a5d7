// Reading the consent service's answer: the guard prefix, the body, and the members by type.
#include <gtest/gtest.h>

#include "ValuePrinter.h"
#include "consent/UMPError.h"
#include "consent/UMPInfoUpdateResponse.h"

using platform::Value;

namespace {

// Turns the text into the byte vector that UMPParseInfoUpdateBody takes, with no terminating zero
// added.
std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The newline that ends the prefix is kept: ")]}'\n{}" gives "\n{}". A body without the prefix
// directly followed by a newline comes back unchanged.
TEST(ResponseParsing, GuardPrefixIsCutAtItsNewline) {
    struct Case {
        std::string body;
        std::string parsed;
    };
    const Case cases[] = {
        {")]}'\n{\"a\":1}", "\n{\"a\":1}"},
        {"{\"a\":1}", "{\"a\":1}"},
        {")]}'{\"a\":1}", ")]}'{\"a\":1}"},                 // no newline: not the prefix
        {"xx)]}'\n{}", "\n{}"},                             // first occurrence, wherever it is
        {")]}'\n)]}'\n{}", "\n)]}'\n{}"},                   // only the first one
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(UMPStripGuardPrefix(c.body), c.parsed) << c.body;
}

TEST(ResponseParsing, GuardedBodyParsesLikeThePlainOne) {
    const std::string plain = R"({"consent_signal":"CONSENT_SIGNAL_NOT_REQUIRED","privacy_options_required":"NOT_REQUIRED"})";
    auto a = UMPParseInfoUpdateBody(bytes(plain));
    // The strip leaves a leading newline, which JSON treats as whitespace, so both bodies must
    // give equal members. Wrapping the results in Value compares their contents.
    auto b = UMPParseInfoUpdateBody(bytes(")]}'\n" + plain));
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(Value(*a), Value(*b));
}

TEST(ResponseParsing, BodiesThatAreNoObjectGiveErrorThree) {
    // Some of these are valid JSON of the wrong type, such as "[1,2]" and "null"; others are cut
    // short or no JSON at all, and ")]}'\n" is only a newline once stripped. They share one
    // domain, code and description.
    for (std::string body : {"", ")]}'\n", "[1,2]", "\"text\"", "{\"a\":", "<html>oops</html>", "null", ")]}'\n[]"}) {
        auto parsed = UMPParseInfoUpdateBody(bytes(body));
        ASSERT_FALSE(parsed.ok()) << body;
        EXPECT_EQ(parsed.error().domain(), UMPErrorDomain);
        EXPECT_EQ(parsed.error().code(), 3);
        EXPECT_EQ(parsed.error().localizedDescription(), "Unable to update publisher identifier info.");
    }
}

TEST(ResponseParsing, MembersAreTakenOnlyWithTheirTypes) {
    // args_json is JSON inside a JSON string, so it is parsed on its own and can fail while the
    // action around it is kept.
    auto info = Value::fromJSON(R"({
        "error_message": 5,
        "consent_signal": "CONSENT_SIGNAL_COLLECT_CONSENT",
        "actions": [
            {"action_type": "WRITE", "args_json": "{\"IABTCF_TCString\":\"abc\"}"},
            {"action_type": "CLEAR", "args_json": "[\"not an object\"]"},
            {"action_type": 7, "args_json": "{}"},
            "not an action",
            {"action_type": "OTHER"}
        ],
        "request_info_keys": ["IABTCF_TCString", 3, "IABGPP_GppSID"],
        "consent_form_payload": "<html></html>",
        "consent_form_base_url": ["https://x.test/"],
        "privacy_options_required": "REQUIRED"
    })");
    ASSERT_TRUE(info.ok());
    const UMPInfoUpdateResponse r = UMPInfoUpdateResponse::fromDictionary(*info->asDictionary());
    // A member of the wrong type is left unset without spoiling the others: the number 5 is no
    // message.
    EXPECT_FALSE(r.errorMessage);
    EXPECT_EQ(r.consentSignal, "CONSENT_SIGNAL_COLLECT_CONSENT");
    // Of five entries, the one whose action_type is 7 and the bare string are dropped; the rest
    // keep their order. The indexing below depends on this size.
    ASSERT_EQ(r.actions.size(), 3u);
    EXPECT_EQ(r.actions[0].actionType, "WRITE");
    ASSERT_TRUE(r.actions[0].arguments);
    EXPECT_EQ(Value(*r.actions[0].arguments), Value::dictionary({{"IABTCF_TCString", "abc"}}));
    EXPECT_EQ(r.actions[1].actionType, "CLEAR");
    EXPECT_FALSE(r.actions[1].arguments);
    EXPECT_EQ(r.actions[2].actionType, "OTHER");
    EXPECT_FALSE(r.actions[2].arguments);
    EXPECT_EQ(r.requestInfoKeys, (std::vector<std::string>{"IABTCF_TCString", "IABGPP_GppSID"}));
    EXPECT_EQ(r.consentFormPayload, "<html></html>");
    EXPECT_FALSE(r.consentFormBaseURL);
    EXPECT_EQ(r.privacyOptionsRequired, "REQUIRED");
}

}  // namespace
