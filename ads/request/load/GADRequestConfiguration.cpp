/*
 * Keeps the request settings of the process and checks identifiers against the test device list.
 * The setters of the two tags and the personalization state queue a write and return at once,
 * while their getters run a block on the same serial queue and wait for it. Such a getter must not
 * be called from a block already on that queue, since it would wait for itself.
 */
#include "ads/request/load/GADRequestConfiguration.h"

#include <algorithm>

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/prefs/GADUserPreferences.h"
#include "ads/request/signals/GADHashedIdentifiers.h"
#include "platform/core/DispatchQueue.h"

const std::shared_ptr<GADRequestConfiguration>& GADRequestConfiguration::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* instance = new std::shared_ptr<GADRequestConfiguration>(make());
    return *instance;
}

// The constructor is private, which rules out std::make_shared. A shared_ptr has to own the object
// because the queued setters call shared_from_this().
std::shared_ptr<GADRequestConfiguration> GADRequestConfiguration::make() {
    return std::shared_ptr<GADRequestConfiguration>(new GADRequestConfiguration());
}

GADRequestConfiguration::GADRequestConfiguration()
    : lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.request-config", GADQueueAttribute::Serial,
                                        GADQualityOfService::UserInitiated)) {}

std::optional<bool> GADRequestConfiguration::tagForUnderAgeOfConsent() const {
    std::optional<bool> tag;
    // sync returns only after the block has run, so the local can be captured by reference.
    lockQueue_->sync([&] { tag = tagForUnderAgeOfConsent_; });
    return tag;
}

void GADRequestConfiguration::setTagForUnderAgeOfConsent(std::optional<bool> tag) {
    // The block holds a strong reference, so the object lives until the write has run, and it
    // takes the tag by value because the caller may have returned by then.
    lockQueue_->async([self = shared_from_this(), tag] { self->tagForUnderAgeOfConsent_ = tag; });
}

std::optional<bool> GADRequestConfiguration::tagForChildDirectedTreatment() const {
    std::optional<bool> tag;
    lockQueue_->sync([&] { tag = tagForChildDirectedTreatment_; });
    return tag;
}

void GADRequestConfiguration::setTagForChildDirectedTreatment(std::optional<bool> tag) {
    lockQueue_->async([self = shared_from_this(), tag] { self->tagForChildDirectedTreatment_ = tag; });
}

int64_t GADRequestConfiguration::publisherPrivacyPersonalizationState() const {
    int64_t state = 0;
    lockQueue_->sync([&] { state = publisherPrivacyPersonalizationState_; });
    return state;
}

void GADRequestConfiguration::setPublisherPrivacyPersonalizationState(int64_t state) {
    lockQueue_->async([self = shared_from_this(), state] { self->publisherPrivacyPersonalizationState_ = state; });
}

void GADRequestConfiguration::setPublisherFirstPartyIDEnabled(bool enabled) {
    GADUserPreferences::sharedInstance()->setPAUIDEnabledByPublisher(enabled);
}

bool GADRequestConfiguration::isConfiguredTestDeviceWithDeviceIdentifier(
    const std::optional<std::string>& deviceIdentifier) {
    // Only none selects this device; an empty string that is present is hashed as given.
    std::string hashed = deviceIdentifier ? GADHashedIdentifierString(*deviceIdentifier) : GADHashedDeviceString();
    // Without this check an empty hash would match an empty entry in the list.
    if (hashed.empty()) return false;
    const auto& list = sharedInstance()->testDeviceIdentifiers();
    // A missing list gives false, and the match is exact, including letter case.
    return list && std::find(list->begin(), list->end(), hashed) != list->end();
}
