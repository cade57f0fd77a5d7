#pragma once
// Fixed, well-formed IAB TCF v2.2 TC strings and GPP strings for the two choices of the
// devserver's consent form. The strings are the same on every run (fixed creation times), so
// tests can compare what the SDK stored with them.
//
// The TC string is the core segment followed by the disclosed-vendors segment, each padded to
// whole bytes and written in web-safe Base64 without padding, joined by ".". The GPP string is
// its header for section 2 (TCF EU v2) followed by "~" and the TC string.

#include <cstdint>
#include <string>

#include "platform/foundation/Value.h"

namespace devserver::consent {

enum class ConsentChoice { Accept, Decline };

std::string tcString(ConsentChoice choice);
std::string gppString(ConsentChoice choice);
// The header of a GPP string holding section 2 only.
std::string gppHeaderForTCFSection();

// The user-defaults values the form writes for a choice: "IABTCF_TCString",
// "IABTCF_gdprApplies", "IABTCF_PurposeConsents", "IABGPP_HDR_GppString", "IABGPP_GppSID".
platform::Value::Dictionary writtenKeys(ConsentChoice choice);

// The fields the core segment encodes, so that tests can check a decoded string against them.
struct TCCoreFields {
    int64_t version = 2;
    int64_t createdDeciseconds = 0;
    int64_t lastUpdatedDeciseconds = 0;
    int64_t cmpId = 0;
    int64_t cmpVersion = 0;
    int64_t consentScreen = 0;
    std::string consentLanguage;
    int64_t vendorListVersion = 0;
    int64_t policyVersion = 0;
    bool isServiceSpecific = false;
    bool useNonStandardTexts = false;
    uint32_t specialFeatureOptIns = 0;  // bit i-1 for feature i
    uint32_t purposesConsent = 0;       // bit i-1 for purpose i
    uint32_t purposesLegitimateInterest = 0;
    bool purposeOneTreatment = false;
    std::string publisherCountryCode;
    int64_t maxVendorId = 0;
};

TCCoreFields coreFields(ConsentChoice choice);

}  // namespace devserver::consent
