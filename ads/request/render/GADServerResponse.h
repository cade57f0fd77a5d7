#pragma once
// One normalised ad response: the first entry of the SDK Core normaliser's "responses", with the
// HTTP answer it was made from. Immutable once made; the accessors read the configuration on
// every call and never fail: a missing or mistyped block reads as empty. Its intervals and
// time-outs are held to their ranges when it is made (GADServerResponseIntervals.h).

#include <memory>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform {
class HTTPURLResponse;
}

class GADServerResponse {
public:
    GADServerResponse(platform::Value::Dictionary configuration,
                      std::shared_ptr<const platform::HTTPURLResponse> rawResponse,
                      platform::Value::Data rawResponseData);

    const platform::Value::Dictionary& configuration() const { return configuration_; }
    // Null when the answer did not come over HTTP.
    const std::shared_ptr<const platform::HTTPURLResponse>& rawResponse() const { return rawResponse_; }
    const platform::Value::Data& rawResponseData() const { return rawResponseData_; }

    // "common", or an empty dictionary.
    platform::Value::Dictionary common() const;
    // "ad_configs" in server order, or none. An entry that is not a dictionary keeps its place
    // as an empty configuration, so that it fails visibly instead of shifting its followers.
    std::vector<platform::Value::Dictionary> adConfigurations() const;

private:
    const platform::Value::Dictionary configuration_;
    const std::shared_ptr<const platform::HTTPURLResponse> rawResponse_;
    const platform::Value::Data rawResponseData_;
};
