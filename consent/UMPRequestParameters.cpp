/*
 * Keeps a parameters object apart from the settings handed to it by storing a copy.
 */
#include "consent/UMPRequestParameters.h"

std::shared_ptr<UMPRequestParameters> UMPRequestParameters::copy() const {
    auto other = make();
    // Calling the setter even with false would mark the tag as set, so an unset tag is skipped.
    if (tagForUnderAgeOfConsentValue_) other->setTagForUnderAgeOfConsent(*tagForUnderAgeOfConsentValue_);
    other->setDebugSettings(debugSettings_);
    return other;
}

void UMPRequestParameters::setTagForUnderAgeOfConsent(bool tag) {
    tagForUnderAgeOfConsent_ = tag;
    tagForUnderAgeOfConsentValue_ = tag;
}

void UMPRequestParameters::setDebugSettings(const std::shared_ptr<UMPDebugSettings>& settings) {
    debugSettings_ = settings ? settings->copy() : nullptr;
}
