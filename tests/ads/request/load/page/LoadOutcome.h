#pragma once
// One load's answer as the tests read it on the main thread.

#include <memory>
#include <optional>

#include "ads/request/load/GADAdSource.h"
#include "ads/request/render/GADResponseInfo.h"
#include "platform/core/DispatchQueue.h"

namespace pageroad {

struct LoadOutcome {
    bool done = false;
    int answers = 0;
    std::optional<GADAds> ads;
    GADErrors errors;
    std::shared_ptr<const GADResponseInfo> responseInfo;
};

// Starts the load; the outcome fills in on the main thread.
inline std::shared_ptr<LoadOutcome> startLoad(const std::shared_ptr<GADAdSource>& source,
                                              const std::shared_ptr<GADTargeting>& targeting) {
    auto outcome = std::make_shared<LoadOutcome>();
    source->loadAdsWithTargeting(targeting, [outcome](std::optional<GADAds> ads, GADErrors errors,
                                                      std::shared_ptr<const GADResponseInfo> responseInfo) {
        platform::DispatchQueue::main()->async([outcome, ads, errors, responseInfo] {
            outcome->ads = ads;
            outcome->errors = errors;
            outcome->responseInfo = responseInfo;
            ++outcome->answers;
            outcome->done = true;
        });
    });
    return outcome;
}

}  // namespace pageroad
