#pragma once
// An ad string the SDK accepts: its query info is put into the shared collection first, under a
// request identifier of its own, so every call gives a string that can be rendered once.

#include <atomic>
#include <memory>
#include <string>

#include "ads/request/query/GADQueryInfo.h"
#include "ads/request/query/GADQueryInfoCollection.h"
#include "platform/foundation/Value.h"

namespace pageroad {

// The load then uses `signals` (with the "request_id") as its request's signals.
inline std::string storedAdString(platform::Value::Dictionary signals = {}) {
    static std::atomic<int> counter{0};
    const std::string requestID = "stored-" + std::to_string(++counter);
    signals["request_id"] = platform::Value(requestID);
    GADQueryInfoCollection::sharedInstance().addQueryInfo(std::make_shared<GADQueryInfo>("query", signals, signals));
    GADQueryInfoCollection::sharedInstance().flushForTesting();
    return R"({"request_id":")" + requestID + R"("})";
}

}  // namespace pageroad
