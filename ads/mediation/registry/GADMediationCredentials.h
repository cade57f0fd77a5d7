#pragma once
// One adapter credential: an ad format number and the settings the server sent for it.
// Immutable.

#include <memory>
#include <optional>

#include "ads/mediation/registry/GADAdFormat.h"
#include "platform/foundation/Value.h"

class GADMediationCredentials {
public:
    // A value that is not a dictionary is reported as an error event and read as empty; none
    // is read as empty without a report.
    GADMediationCredentials(GADAdFormat format, const std::optional<platform::Value>& credentials);
    GADMediationCredentials(GADAdFormat format, platform::Value::Dictionary settings);
    // From {"format": name, "data": dictionary}; none (with an error event) for an unknown format.
    static std::shared_ptr<GADMediationCredentials> fromDictionary(const platform::Value::Dictionary& dictionary);

    GADAdFormat format() const { return format_; }
    const platform::Value::Dictionary& settings() const { return settings_; }

    bool operator==(const GADMediationCredentials& other) const {
        return format_ == other.format_ && settings_ == other.settings_;
    }

private:
    platform::Value::Dictionary settings_;
    GADAdFormat format_;
};
