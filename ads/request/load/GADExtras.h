#pragma once
// The generic network extras: additional request parameters of the application's own, also
// kept as a JSON-safe copy (recomputed on every set) that goes with the request as "extras".

#include <memory>
#include <optional>

#include "ads/request/load/GADAdNetworkExtras.h"
#include "platform/foundation/Value.h"

class GADExtras : public GADAdNetworkExtras {
public:
    static std::shared_ptr<GADExtras> make();

    void setAdditionalParameters(const std::optional<platform::Value::Dictionary>& additionalParameters);
    const std::optional<platform::Value::Dictionary>& additionalParameters() const { return additionalParameters_; }
    const std::optional<platform::Value::Dictionary>& JSONSafeAdditionalParameters() const {
        return JSONSafeAdditionalParameters_;
    }

    std::shared_ptr<GADExtras> copy() const;

private:
    std::optional<platform::Value::Dictionary> additionalParameters_;
    std::optional<platform::Value::Dictionary> JSONSafeAdditionalParameters_;
};
