// The devserver's consent service on its own: its decisions and the TC strings its form writes,
// decoded bit by bit.
#include <gtest/gtest.h>

#include "ValuePrinter.h"
#include "devserver/consent/ConsentService.h"
#include "devserver/consent/TCString.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/util/Base64.h"

using platform::Value;
using namespace devserver::consent;

namespace {

// Checks the consent service's strings and decisions by calling its functions directly, with no
// server in between. BitReader turns one web-safe Base64 segment into bytes and hands them out
// through a cursor that only moves forward, so the expectations in the first two tests must stand
// in the order in which the fields are encoded. Those tests compare the decoded fields with
// coreFields and with literals. The other two pass request texts to answerConsentRequest, check
// for the guard prefix and parse the JSON behind it.
class BitReader {
public:
    // A segment that does not decode leaves the byte list empty and ok() false. Reads would then
    // give plain zeros, which some expectations accept, so each test asserts ok() before its first
    // read.
    explicit BitReader(const std::string& segment) {
        platform::Base64DecodingOptions options;
        options.alphabet = platform::Base64Alphabet::WebSafe;
        auto decoded = platform::base64Decode(segment, options);
        ok_ = decoded.has_value();
        if (decoded) bytes_ = *decoded;
    }
    bool ok() const { return ok_; }
    // Reads the most significant bit first: a first byte of 0x08 is 00001000, so read(6) gives
    // 000010, which is 2. Past the end each bit counts as 0 and the position still advances. More
    // than 64 bits would push the earliest ones out of the result.
    uint64_t read(int bits) {
        uint64_t value = 0;
        for (int i = 0; i < bits; ++i) {
            const size_t at = position_++;
            // The range test comes first, so the byte is not touched once the position has passed
            // the end.
            const bool bit = at / 8 < bytes_.size() && (bytes_[at / 8] & (0x80 >> (at % 8)));
            value = (value << 1) | (bit ? 1 : 0);
        }
        return value;
    }
    std::string letters() {
        std::string out;
        // Two separate statements fix the order of the two reads. Each letter is a six-bit offset
        // from 'A', so 4 and 13 give "EN".
        out += static_cast<char>('A' + read(6));
        out += static_cast<char>('A' + read(6));
        return out;
    }
    // Puts the first bit read into bit 0, the reverse of read(): the bits 1, 1, 0 give 3 here,
    // where read(3) would give 6. Item n of a list therefore sits in bit n - 1. The result has
    // room for 32 flags.
    uint32_t flags(int bits) {
        uint32_t out = 0;
        for (int i = 0; i < bits; ++i) out |= static_cast<uint32_t>(read(1)) << i;
        return out;
    }
    // The position can run past the end, and the minimum keeps the unsigned subtraction from
    // wrapping: two bytes with the position at 20 give 16 - 16, so 0.
    size_t remainingBits() const { return bytes_.size() * 8 - std::min(position_, bytes_.size() * 8); }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
    bool ok_ = false;
};

TEST(ConsentService, TCStringsDecodeToTheirFields) {
    for (ConsentChoice choice : {ConsentChoice::Accept, ConsentChoice::Decline}) {
        const std::string tc = tcString(choice);
        const size_t dot = tc.find('.');
        ASSERT_NE(dot, std::string::npos);
        // The set is the web-safe alphabet plus the dot between segments, so a '=' used as padding
        // fails here.
        EXPECT_EQ(tc.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_."), std::string::npos);

        BitReader core(tc.substr(0, dot));
        ASSERT_TRUE(core.ok());
        // These fields come from a separate call, so the comparison of the two times holds only if
        // coreFields reports the same times that tcString wrote.
        const TCCoreFields f = coreFields(choice);
        EXPECT_EQ(core.read(6), 2u);
        EXPECT_EQ(core.read(36), static_cast<uint64_t>(f.createdDeciseconds));
        EXPECT_EQ(core.read(36), static_cast<uint64_t>(f.lastUpdatedDeciseconds));
        EXPECT_EQ(core.read(12), static_cast<uint64_t>(f.cmpId));
        EXPECT_EQ(core.read(12), static_cast<uint64_t>(f.cmpVersion));
        EXPECT_EQ(core.read(6), static_cast<uint64_t>(f.consentScreen));
        EXPECT_EQ(core.letters(), "EN");
        EXPECT_EQ(core.read(12), static_cast<uint64_t>(f.vendorListVersion));
        EXPECT_EQ(core.read(6), 5u) << "TCF policy version of v2.2";
        EXPECT_EQ(core.read(1), 1u);
        EXPECT_EQ(core.read(1), 0u);
        EXPECT_EQ(core.flags(12), f.specialFeatureOptIns);
        const uint32_t purposes = core.flags(24);
        const uint32_t legitimate = core.flags(24);
        // With purpose n in bit n - 1, 0x7FF has bits 0 to 10 set, which is purposes 1 to 11.
        EXPECT_EQ(purposes, choice == ConsentChoice::Accept ? 0x7FFu : 0u);
        // The mask 0b111101 has bits 0 and 2 to 5 set. Bit 1, purpose 2, is left out, so its flag
        // may take either value.
        EXPECT_EQ(legitimate & 0b111101u, 0u) << "no legitimate interest for purposes 1 and 3 to 6";
        EXPECT_EQ(core.read(1), 0u);
        EXPECT_EQ(core.letters(), "DE");
        // The vendor consents and the vendor legitimate interests share one layout: a 16-bit
        // highest vendor, a 0 that announces a bit field and not ranges, then one bit per vendor.
        // The vendor bits are expected to be 1 for Decline as well; the two choices differ in
        // their purposes.
        for (int section = 0; section < 2; ++section) {
            const uint64_t maxVendor = core.read(16);
            EXPECT_EQ(maxVendor, static_cast<uint64_t>(f.maxVendorId));
            EXPECT_EQ(core.read(1), 0u);
            for (uint64_t v = 0; v < maxVendor; ++v) EXPECT_EQ(core.read(1), 1u);
        }
        EXPECT_EQ(core.read(12), 0u);
        // Encoding to whole bytes can leave up to seven spare bits. Eight or more would mean that
        // the string holds a field this test has not read.
        EXPECT_LT(core.remainingBits(), 8u) << "only byte padding is left";

        BitReader disclosed(tc.substr(dot + 1));
        ASSERT_TRUE(disclosed.ok());
        EXPECT_EQ(disclosed.read(3), 1u);
        EXPECT_EQ(disclosed.read(16), 3u);
    }
    EXPECT_NE(tcString(ConsentChoice::Accept), tcString(ConsentChoice::Decline));
}

TEST(ConsentService, GPPStringsCarryTheTCFSection) {
    BitReader header(gppHeaderForTCFSection());
    ASSERT_TRUE(header.ok());
    EXPECT_EQ(header.read(6), 3u);
    EXPECT_EQ(header.read(6), 1u);
    EXPECT_EQ(header.read(12), 1u);
    EXPECT_EQ(header.read(1), 0u);
    // Fibonacci coding writes 2 as 01, nothing for 1 and one for 2, and closes with another 1,
    // which gives 011.
    EXPECT_EQ(header.read(3), 0b011u) << "Fibonacci code of section 2";
    EXPECT_EQ(gppString(ConsentChoice::Accept), gppHeaderForTCFSection() + "~" + tcString(ConsentChoice::Accept));
    EXPECT_EQ(writtenKeys(ConsentChoice::Decline).at("IABGPP_GppSID"), Value("2"));
}

TEST(ConsentService, DecisionsFollowGeographyStoredConsentAndApplication) {
    // The template holds both placeholders, so a payload built from it shows whether each was
    // replaced.
    const std::string form = "<p>{{ACCEPT_KEYS}}|{{DECLINE_KEYS}}</p>";
    struct Case {
        std::string request;
        int status;
        bool guarded;
        std::string signal;
    };
    const std::string accepted = tcString(ConsentChoice::Accept);
    // The rows pair up: debug_params 3 overrides a German language code, while without
    // debug_params the language decides, fr-FR against en-US. The row with a stored accepted
    // string repeats the first request and gets a final signal in place of a new question.
    const Case cases[] = {
        {R"({"vorov_app_id":"a","debug_params":[2,4]})", 200, true, "CONSENT_SIGNAL_COLLECT_CONSENT"},
        {R"({"vorov_app_id":"a","debug_params":[3,4],"language_code":"de-DE"})", 200, false, "CONSENT_SIGNAL_NOT_REQUIRED"},
        {R"({"vorov_app_id":"a","language_code":"fr-FR"})", 200, true, "CONSENT_SIGNAL_COLLECT_CONSENT"},
        {R"({"vorov_app_id":"a","language_code":"en-US"})", 200, false, "CONSENT_SIGNAL_NOT_REQUIRED"},
        {R"({"vorov_app_id":"a","debug_params":[2,4],"stored_infos_map":{"IABTCF_TCString":")" + accepted + R"("}})", 200,
         true, "CONSENT_SIGNAL_PERSONALIZED_ADS"},
        {R"({"vorov_app_id":"x/misconfigured","debug_params":[2,4]})", 200, false, "CONSENT_SIGNAL_PUBLISHER_MISCONFIGURATION"},
        {R"({"vorov_app_id":"x/error"})", 200, false, "CONSENT_SIGNAL_ERROR"},
        {R"({"debug_params":[2,4]})", 200, false, "CONSENT_SIGNAL_ERROR"},
        {R"([1,2])", 400, false, ""},
        {R"(not json)", 400, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const ServiceAnswer answer = answerConsentRequest(c.request, form, "https://h.test/consent/form/");
        EXPECT_EQ(answer.status, c.status);
        // The rows with status 400 state only the status, so their bodies are not examined.
        if (c.status != 200) continue;
        EXPECT_EQ(answer.body.rfind(kGuardPrefix, 0) == 0, c.guarded);
        // The guard is five characters long, ")]}'" and a line feed, and has to go before the rest
        // parses as JSON.
        auto body = Value::fromJSON(c.guarded ? answer.body.substr(5) : answer.body);
        ASSERT_TRUE(body.ok());
        EXPECT_EQ(*body->find("consent_signal"), Value(c.signal));
        // Runs only for answers that carry a payload. Finding the accepted string shows that the
        // accept placeholder was filled, and the absence of "{{" that no placeholder was left
        // over.
        if (const Value* payload = body->find("consent_form_payload")) {
            EXPECT_NE(payload->stringValue().find(accepted), std::string::npos);
            EXPECT_EQ(payload->stringValue().find("{{"), std::string::npos);
        }
    }
}

TEST(ConsentService, TakingEveryRequestAsFromTheEEAAsksEveryDeviceForConsent) {
    for (const char* request : {R"({"vorov_app_id":"a","language_code":"en-US"})",
                                R"({"vorov_app_id":"a","debug_params":[3]})"}) {
        SCOPED_TRACE(request);
        // The last argument makes the service treat the request as coming from the EEA. The same
        // en-US request gets CONSENT_SIGNAL_NOT_REQUIRED in the table above, where the argument is
        // left out.
        const ServiceAnswer answer = answerConsentRequest(request, "<p></p>", "https://h.test/consent/form/", true);
        ASSERT_TRUE(answer.body.starts_with(")]}'\n")) << answer.body;
        auto body = Value::fromJSON(answer.body.substr(5));
        ASSERT_TRUE(body.ok());
        EXPECT_EQ(*body->find("consent_signal"), Value("CONSENT_SIGNAL_COLLECT_CONSENT"));
    }
}

}  // namespace
