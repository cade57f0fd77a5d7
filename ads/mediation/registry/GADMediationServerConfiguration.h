#pragma once
// What an adapter's set-up receives: the credentials the server configured for it, in order.

#include <memory>
#include <vector>

#include "ads/mediation/registry/GADMediationCredentials.h"
#include "platform/foundation/Value.h"

class GADMediationServerConfiguration {
public:
    GADMediationServerConfiguration() = default;
    // From {"data": [{"format", "data"}, …]}: members that are not dictionaries, and entries of
    // unknown formats, are skipped.
    explicit GADMediationServerConfiguration(const platform::Value::Dictionary& dictionary);

    const std::vector<std::shared_ptr<const GADMediationCredentials>>& credentials() const { return credentials_; }

private:
    std::vector<std::shared_ptr<const GADMediationCredentials>> credentials_;
};
