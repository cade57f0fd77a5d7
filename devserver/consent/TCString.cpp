/*
 * Builds the consent strings for the two possible choices, accept and decline, by writing fields
 * bit by bit and encoding them as web-safe Base64 without padding. The core fields feed the TC
 * string, which in turn goes into the GPP string, and both end up in the set of user-defaults
 * values for a choice. Every input is a constant, so a choice gives the same text each time, and
 * the consent service relies on that to recognise it.
 */
#include "devserver/consent/TCString.h"

#include <vector>

#include "platform/util/Base64.h"

namespace devserver::consent {
namespace {

// Bits written most significant first, padded with zeros to whole bytes at the end.
class BitWriter {
public:
    void write(uint64_t value, int bits) {
        // Writes exactly `bits` bits and drops higher ones without notice: 5 in four bits gives
        // 0101.
        for (int i = bits - 1; i >= 0; --i) bits_.push_back(((value >> i) & 1) != 0);
    }
    void writeBool(bool value) { write(value ? 1 : 0, 1); }
    // Two letters, each as 6 bits with A = 0.
    void writeLetters(const std::string& text) {
        // Expects upper-case A to Z. "EN" gives 4 and 13, written as 000100 001101.
        for (char c : text.substr(0, 2)) write(static_cast<uint64_t>(c - 'A'), 6);
    }
    // A set of 1-based flags as a field of `bits` bits.
    void writeFlags(uint32_t flags, int bits) {
        // Flag 1 is the lowest bit but is written first, the reverse of write(): 0b11 in 12 bits
        // gives 110000000000.
        for (int i = 0; i < bits; ++i) writeBool(((flags >> i) & 1) != 0);
    }
    std::string base64() const {
        // Rounds up to whole bytes, so 20 bits take 3 bytes and the last four bits stay zero.
        std::vector<uint8_t> bytes((bits_.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits_.size(); ++i) {
            if (bits_[i]) bytes[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
        }
        return platform::base64Encode(bytes, platform::Base64Alphabet::WebSafe, platform::Base64Padding::Omit);
    }

private:
    std::vector<bool> bits_;
};

// 2026-01-01T00:00:00Z in deciseconds.
constexpr int64_t kCreated = 17672256000;
constexpr int64_t kDisclosedVendors = 3;

void writeVendorBits(BitWriter& writer, int64_t maxVendorId) {
    writer.write(static_cast<uint64_t>(maxVendorId), 16);
    writer.writeBool(false);  // a bit field, not ranges
    // Marks every vendor up to the maximum. A maximum of 3 takes 16 + 1 + 3 = 20 bits; 0 leaves
    // just the 17 bits ahead of the field.
    for (int64_t i = 0; i < maxVendorId; ++i) writer.writeBool(true);
}

}  // namespace

TCCoreFields coreFields(ConsentChoice choice) {
    const bool accept = choice == ConsentChoice::Accept;
    TCCoreFields f;
    f.createdDeciseconds = kCreated;
    f.lastUpdatedDeciseconds = kCreated;
    f.cmpId = 2;
    f.cmpVersion = 1;
    f.consentScreen = 1;
    f.consentLanguage = "EN";
    f.vendorListVersion = 100;
    f.policyVersion = 5;
    f.isServiceSpecific = true;
    f.specialFeatureOptIns = accept ? 0b11 : 0;
    // 0x7FF has its eleven lowest bits set, matching the eleven ones that writtenKeys stores as
    // text.
    f.purposesConsent = accept ? 0x7FF : 0;  // purposes 1 to 11
    // Legitimate interest is not allowed for purposes 1 and 3 to 6.
    f.purposesLegitimateInterest = accept ? ((1u << 1) | (1u << 6) | (1u << 7) | (1u << 8) | (1u << 9) | (1u << 10)) : 0;
    f.publisherCountryCode = "DE";
    // Declining leaves both vendor fields of the core empty.
    f.maxVendorId = accept ? kDisclosedVendors : 0;
    return f;
}

std::string tcString(ConsentChoice choice) {
    const TCCoreFields f = coreFields(choice);
    BitWriter core;
    // A reader finds the fields by position alone, so their order and widths must not change. Up
    // to the vendor fields they take 213 bits; accepting brings the core to 265 bits in 34 bytes,
    // declining to 259 bits in 33.
    core.write(static_cast<uint64_t>(f.version), 6);
    core.write(static_cast<uint64_t>(f.createdDeciseconds), 36);
    core.write(static_cast<uint64_t>(f.lastUpdatedDeciseconds), 36);
    core.write(static_cast<uint64_t>(f.cmpId), 12);
    core.write(static_cast<uint64_t>(f.cmpVersion), 12);
    core.write(static_cast<uint64_t>(f.consentScreen), 6);
    core.writeLetters(f.consentLanguage);
    core.write(static_cast<uint64_t>(f.vendorListVersion), 12);
    core.write(static_cast<uint64_t>(f.policyVersion), 6);
    core.writeBool(f.isServiceSpecific);
    core.writeBool(f.useNonStandardTexts);
    core.writeFlags(f.specialFeatureOptIns, 12);
    core.writeFlags(f.purposesConsent, 24);
    core.writeFlags(f.purposesLegitimateInterest, 24);
    core.writeBool(f.purposeOneTreatment);
    core.writeLetters(f.publisherCountryCode);
    writeVendorBits(core, f.maxVendorId);  // vendor consents
    writeVendorBits(core, f.maxVendorId);  // vendor legitimate interests
    core.write(0, 12);                     // no publisher restrictions

    BitWriter disclosed;
    disclosed.write(1, 3);  // segment type: disclosed vendors
    // Uses the constant and not f.maxVendorId, so the disclosed vendors are the same after
    // declining. The segment is 3 + 20 = 23 bits, padded to 3 bytes, and is encoded separately
    // because a dot divides the two.
    writeVendorBits(disclosed, kDisclosedVendors);
    return core.base64() + "." + disclosed.base64();
}

std::string gppHeaderForTCFSection() {
    BitWriter header;
    header.write(3, 6);   // type: header
    header.write(1, 6);   // version
    header.write(1, 12);  // one entry of section identifiers
    // A single identifier follows, not a range. The whole header is 28 bits, padded to 4 bytes,
    // and encodes to "DBABMA".
    header.writeBool(false);
    header.write(0b011, 3);  // Fibonacci code of 2
    return header.base64();
}

std::string gppString(ConsentChoice choice) { return gppHeaderForTCFSection() + "~" + tcString(choice); }

platform::Value::Dictionary writtenKeys(ConsentChoice choice) {
    // Declining writes the same five keys as accepting, with a full TC string and zeros for the
    // purposes. The section "2" must agree with the identifier coded in the GPP header.
    const bool accept = choice == ConsentChoice::Accept;
    return {{"IABTCF_TCString", platform::Value(tcString(choice))},
            {"IABTCF_gdprApplies", platform::Value(1)},
            {"IABTCF_PurposeConsents", platform::Value(accept ? "11111111111" : "00000000000")},
            {"IABGPP_HDR_GppString", platform::Value(gppString(choice))},
            {"IABGPP_GppSID", platform::Value("2")}};
}

}  // namespace devserver::consent
