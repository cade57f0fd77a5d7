#include "platform/device/ATTrackingManager.h"

#include <mutex>

#include "platform/core/DispatchQueue.h"

namespace platform {
namespace {

struct State {
    std::mutex mutex;
    bool available = true;
    ATTrackingManagerAuthorizationStatus status = ATTrackingManagerAuthorizationStatus::NotDetermined;
    ATTrackingManagerAuthorizationStatus answer = ATTrackingManagerAuthorizationStatus::Denied;
    long requests = 0;
};

State& state() {
    static State* s = new State();
    return *s;
}

}  // namespace

ATTrackingManagerAuthorizationStatus ATTrackingManager::trackingAuthorizationStatus() {
    std::lock_guard lock(state().mutex);
    return state().status;
}

void ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler(
    std::function<void(ATTrackingManagerAuthorizationStatus)> completion) {
    ATTrackingManagerAuthorizationStatus result;
    {
        std::lock_guard lock(state().mutex);
        ++state().requests;
        if (state().status == ATTrackingManagerAuthorizationStatus::NotDetermined) state().status = state().answer;
        result = state().status;
    }
    if (!completion) return;
    DispatchQueue::global(QoS::Default)->async([completion = std::move(completion), result] { completion(result); });
}

bool ATTrackingManager::isAvailable() {
    std::lock_guard lock(state().mutex);
    return state().available;
}

void ATTrackingManager::setAvailable(bool available) {
    std::lock_guard lock(state().mutex);
    state().available = available;
}

void ATTrackingManager::setTrackingAuthorizationStatus(ATTrackingManagerAuthorizationStatus status) {
    std::lock_guard lock(state().mutex);
    state().status = status;
}

void ATTrackingManager::setAnswerToRequest(ATTrackingManagerAuthorizationStatus answer) {
    std::lock_guard lock(state().mutex);
    state().answer = answer;
}

long ATTrackingManager::requestCount() {
    std::lock_guard lock(state().mutex);
    return state().requests;
}

void ATTrackingManager::resetForTesting() {
    std::lock_guard lock(state().mutex);
    state().available = true;
    state().status = ATTrackingManagerAuthorizationStatus::NotDetermined;
    state().answer = ATTrackingManagerAuthorizationStatus::Denied;
    state().requests = 0;
}

}  // namespace platform
