/*
 * Hands out one process-wide identifier string held behind a mutex, but only after asking
 * ATTrackingManager whether it may; otherwise the caller gets the fixed zero text and the stored
 * value stays as it was.
 */
#include "platform/device/ASIdentifierManager.h"

#include <mutex>

#include "platform/device/ATTrackingManager.h"
#include "platform/util/UUID.h"

namespace platform {
namespace {

struct State {
    std::mutex mutex;
    std::string identifier = UUID().UUIDString();
};

State& state() {
    static State* s = new State();
    return *s;
}

}  // namespace

bool ASIdentifierManager::isAdvertisingTrackingEnabled() {
    return !ATTrackingManager::isAvailable() ||
           ATTrackingManager::trackingAuthorizationStatus() == ATTrackingManagerAuthorizationStatus::Authorized;
}

std::string ASIdentifierManager::advertisingIdentifier() {
    // Decided before this file's mutex is taken, so the two managers' locks are never held
    // together.
    if (!isAdvertisingTrackingEnabled()) return kZeroIdentifier;
    std::lock_guard lock(state().mutex);
    return state().identifier;
}

void ASIdentifierManager::setIdentifierForTesting(std::string identifier) {
    std::lock_guard lock(state().mutex);
    state().identifier = std::move(identifier);
}

void ASIdentifierManager::resetForTesting() {
    std::lock_guard lock(state().mutex);
    state().identifier = UUID().UUIDString();
}

}  // namespace platform
