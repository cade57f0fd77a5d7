// The process-wide request configuration: guarded tags and the test-device check.

#include <gtest/gtest.h>

#include "AdsTestEnvironment.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/load/GADRequestConfiguration.h"
#include "platform/device/ASIdentifierManager.h"
#include "platform/device/ATTrackingManager.h"
#include "platform/device/IdentifierForVendor.h"

namespace {

// Works on its own configuration from make(), which starts with both tags unset and the state at
// 0. Each setter is followed at once by its getter, so a write that reached the reader late would
// fail here.
TEST(RequestConfiguration, WriteIsSeenByTheNextReadOnTheSameThread) {
    auto configuration = GADRequestConfiguration::make();
    EXPECT_EQ(configuration->tagForUnderAgeOfConsent(), std::nullopt);
    EXPECT_EQ(configuration->tagForChildDirectedTreatment(), std::nullopt);
    EXPECT_EQ(configuration->publisherPrivacyPersonalizationState(), 0);
    // The two tags always get opposite values: round 0 sets true and false, round 1 false and
    // true. A getter that read the other tag, or an old value of its own, would fail. The state
    // takes the round number, so from round 1 on it is new each time.
    for (int round = 0; round < 50; ++round) {
        bool value = round % 2 == 0;
        configuration->setTagForUnderAgeOfConsent(value);
        EXPECT_EQ(configuration->tagForUnderAgeOfConsent(), value);
        configuration->setTagForChildDirectedTreatment(!value);
        EXPECT_EQ(configuration->tagForChildDirectedTreatment(), !value);
        configuration->setPublisherPrivacyPersonalizationState(round);
        EXPECT_EQ(configuration->publisherPrivacyPersonalizationState(), round);
    }
    // Round 49 left this tag at false, so the check shows that clearing gives none and not false.
    configuration->setTagForUnderAgeOfConsent(std::nullopt);
    EXPECT_EQ(configuration->tagForUnderAgeOfConsent(), std::nullopt);
}

// The list is matched against digests, not plain identifiers: the last row lists the advertising
// identifier itself and expects no match.
TEST(RequestConfiguration, TestDeviceListHoldsHashedIdentifiers) {
    // MD5 hex digests of the two identifiers below.
    const std::string hashedVendor = "c199e4f4eed5309b824eca68fd918c78";
    const std::string hashedAdvertising = "0cf5102c132d7a39ba6646ce6e8358dd";
    platform::IdentifierForVendor::setForTesting("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    platform::ASIdentifierManager::setIdentifierForTesting("A1B2C3D4-0000-1111-2222-333344445555");
    const auto& configuration = GADRequestConfiguration::sharedInstance();

    struct Case {
        bool trackingAuthorized;  // else the device's advertising identifier reads as zeros
        std::optional<std::vector<std::string>> list;
        std::optional<std::string> identifier;
        bool expected;
    };
    // Without an explicit identifier, the digest checked is the advertising one when tracking is
    // authorized and the vendor one when it is denied. An explicit identifier is used even when
    // denied: the row with two list entries matches on its second.
    const Case cases[] = {
        {true, std::nullopt, std::nullopt, false},
        {true, std::vector<std::string>{hashedAdvertising}, std::nullopt, true},
        {true, std::vector<std::string>{hashedVendor}, std::nullopt, false},
        {false, std::vector<std::string>{hashedVendor}, std::nullopt, true},
        {false, std::vector<std::string>{hashedAdvertising}, std::nullopt, false},
        {true, std::vector<std::string>{hashedVendor}, "00000000-0000-0000-0000-000000000000", true},
        {true, std::vector<std::string>{hashedVendor}, "", true},
        {false, std::vector<std::string>{"x", hashedAdvertising}, "A1B2C3D4-0000-1111-2222-333344445555", true},
        {true, std::vector<std::string>{"A1B2C3D4-0000-1111-2222-333344445555"}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier.value_or("(device)"));
        SCOPED_TRACE(c.trackingAuthorized);
        platform::ATTrackingManager::setTrackingAuthorizationStatus(
            c.trackingAuthorized ? platform::ATTrackingManagerAuthorizationStatus::Authorized
                                 : platform::ATTrackingManagerAuthorizationStatus::Denied);
        configuration->setTestDeviceIdentifiers(c.list);
        EXPECT_EQ(GADRequestConfiguration::isConfiguredTestDeviceWithDeviceIdentifier(c.identifier), c.expected);
    }

    // No identifier at all hashes to nothing, which matches no list.
    platform::IdentifierForVendor::setForTesting(std::nullopt);
    // The one entry is empty text, so a missing digest that was turned into an empty string would
    // match it and fail the check.
    configuration->setTestDeviceIdentifiers(std::vector<std::string>{""});
    EXPECT_FALSE(GADRequestConfiguration::isConfiguredTestDeviceWithDeviceIdentifier(
        "00000000-0000-0000-0000-000000000000"));

    // The configuration and the platform values are process-wide, so they are put back for later
    // tests. The EXPECT checks above do not return early, so this runs even after a failed row.
    configuration->setTestDeviceIdentifiers(std::nullopt);
    platform::IdentifierForVendor::resetForTesting();
    platform::ASIdentifierManager::resetForTesting();
    platform::ATTrackingManager::resetForTesting();
}

}  // namespace
