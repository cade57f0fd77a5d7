/*
 * Holds one optional identifier string for the process behind a mutex; reads return a copy, so a
 * caller's value does not change when a test replaces or clears the stored one.
 */
#include "platform/device/IdentifierForVendor.h"

#include <mutex>

#include "platform/util/UUID.h"

namespace platform {
namespace {

struct State {
    std::mutex mutex;
    std::optional<std::string> identifier = UUID().UUIDString();
};

State& state() {
    static State* s = new State();
    return *s;
}

}  // namespace

std::optional<std::string> IdentifierForVendor::current() {
    std::lock_guard lock(state().mutex);
    return state().identifier;
}

void IdentifierForVendor::setForTesting(std::optional<std::string> identifier) {
    std::lock_guard lock(state().mutex);
    state().identifier = std::move(identifier);
}

void IdentifierForVendor::resetForTesting() {
    std::lock_guard lock(state().mutex);
    state().identifier = UUID().UUIDString();
}

}  // namespace platform
