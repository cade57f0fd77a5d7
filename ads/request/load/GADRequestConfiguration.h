#pragma once
// The configuration that applies to every ad request of the process: the child-directed and
// under-age-of-consent tags, the personalization state, the maximum ad content rating and the
// test devices (MD5 hex digests of device identifiers).
//
// The tags and the personalization state may be set and read from any thread: writes are queued
// on a serial lock queue and reads wait on it, so a read right after a write on the same thread
// sees the new value. The rating and the test device list are not guarded: set them before
// loading ads. A tag that is none is not sent.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class DispatchQueue;
}

class GADRequestConfiguration : public std::enable_shared_from_this<GADRequestConfiguration> {
public:
    // The process's one configuration.
    static const std::shared_ptr<GADRequestConfiguration>& sharedInstance();
    static std::shared_ptr<GADRequestConfiguration> make();

    std::optional<bool> tagForUnderAgeOfConsent() const;
    void setTagForUnderAgeOfConsent(std::optional<bool> tag);
    std::optional<bool> tagForChildDirectedTreatment() const;
    void setTagForChildDirectedTreatment(std::optional<bool> tag);
    int64_t publisherPrivacyPersonalizationState() const;
    void setPublisherPrivacyPersonalizationState(int64_t state);

    const std::optional<std::string>& maxAdContentRating() const { return maxAdContentRating_; }
    void setMaxAdContentRating(std::optional<std::string> rating) { maxAdContentRating_ = std::move(rating); }
    const std::optional<std::vector<std::string>>& testDeviceIdentifiers() const { return testDeviceIdentifiers_; }
    void setTestDeviceIdentifiers(std::optional<std::vector<std::string>> identifiers) {
        testDeviceIdentifiers_ = std::move(identifiers);
    }

    // The publisher's switch for the SDK's own per-application identifier; kept by the user
    // preferences, not here.
    void setPublisherFirstPartyIDEnabled(bool enabled);

    // Whether the shared configuration lists the hashed form of the identifier (none: of this
    // device's identifier).
    static bool isConfiguredTestDeviceWithDeviceIdentifier(const std::optional<std::string>& deviceIdentifier);

private:
    GADRequestConfiguration();

    std::optional<bool> tagForUnderAgeOfConsent_;      // lock queue
    std::optional<bool> tagForChildDirectedTreatment_;  // lock queue
    int64_t publisherPrivacyPersonalizationState_ = 0;  // lock queue
    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::optional<std::string> maxAdContentRating_;
    std::optional<std::vector<std::string>> testDeviceIdentifiers_;
};
