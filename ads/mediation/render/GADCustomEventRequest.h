#pragma once
// What a custom event reads about its request: the SDK's test mode, the request's keywords and
// the extras the application registered for the custom event's label. Immutable.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class GADTargeting;

class GADCustomEventRequest {
public:
    GADCustomEventRequest(const std::shared_ptr<GADTargeting>& targeting, const std::optional<std::string>& extrasLabel);

    bool isTesting() const { return isTesting_; }
    const std::vector<std::string>& userKeywords() const { return userKeywords_; }
    const std::optional<platform::Value::Dictionary>& additionalParameters() const { return additionalParameters_; }

private:
    bool isTesting_ = false;
    std::vector<std::string> userKeywords_;
    std::optional<platform::Value::Dictionary> additionalParameters_;
};
