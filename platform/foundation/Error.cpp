/*
 * Builds, describes and compares error values; the description lives in the user info under a
 * fixed key, where localizedDescription looks it up.
 */
#include "platform/foundation/Error.h"

namespace platform {

Error::Error(std::string domain, int64_t code, Value::Dictionary userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

Error Error::withDescription(std::string domain, int64_t code, std::string description) {
    Value::Dictionary info;
    info.emplace(kLocalizedDescriptionKey, Value(std::move(description)));
    return Error(std::move(domain), code, std::move(info));
}

std::string Error::localizedDescription() const {
    auto it = userInfo_.find(kLocalizedDescriptionKey);
    if (it != userInfo_.end()) {
        // A description that is not a string falls through to the generic text.
        if (const std::string* s = it->second.asString()) return *s;
    }
    return "The operation couldn\u2019t be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
}

// User info counts too, so errors with equal domain and code but different descriptions are
// unequal.
bool Error::operator==(const Error& other) const {
    return code_ == other.code_ && domain_ == other.domain_ && userInfo_ == other.userInfo_;
}

}  // namespace platform
