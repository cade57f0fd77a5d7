#pragma once
// The parameters of a consent information update: the under-age tag (remembered as set or not)
// and the debug settings (copied when set). A copy carries the tag only when the original does,
// so that a request built from a copy sends the tag exactly when the caller set it.
// Not synchronised: configure it on one thread before passing it on.

#include <memory>
#include <optional>

#include "consent/UMPDebugSettings.h"

class UMPRequestParameters {
public:
    static std::shared_ptr<UMPRequestParameters> make() { return std::make_shared<UMPRequestParameters>(); }
    std::shared_ptr<UMPRequestParameters> copy() const;

    bool tagForUnderAgeOfConsent() const { return tagForUnderAgeOfConsent_; }
    void setTagForUnderAgeOfConsent(bool tag);
    // nullopt until the tag was set.
    std::optional<bool> tagForUnderAgeOfConsentValue() const { return tagForUnderAgeOfConsentValue_; }

    const std::shared_ptr<UMPDebugSettings>& debugSettings() const { return debugSettings_; }
    void setDebugSettings(const std::shared_ptr<UMPDebugSettings>& settings);

private:
    std::optional<bool> tagForUnderAgeOfConsentValue_;
    bool tagForUnderAgeOfConsent_ = false;
    std::shared_ptr<UMPDebugSettings> debugSettings_;
};
