/*
 * Reduces a render's lists of ads and errors to one exit status, and keeps results in a fixed
 * number of bounds-checked slots.
 */
#include "ads/request/render/GADAdRenderResult.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/request/render/GADAdConfigurationRenderStatistics.h"

std::optional<platform::Error> GADAdRenderResult::firstError() const {
    if (!errors || errors->empty()) return std::nullopt;
    return errors->front();
}

int64_t GADAdRenderResult::exitStatus() const {
    // An ad outweighs errors: a result with both counts as loaded.
    if (hasAds()) return GADRenderExitStatusLoaded;
    std::optional<platform::Error> error = firstError();
    if (!error) return GADRenderExitStatusNoAds;
    // The domain is checked with the code because another domain may use the same number for
    // something else.
    if (error->domain() == kGADInternalErrorDomain && error->code() == GADInternalErrorOperationTimedOut) {
        return GADRenderExitStatusTimedOut;
    }
    if (error->code() == 8) return GADRenderExitStatusInvalidRequest;
    return GADRenderExitStatusError;
}

std::shared_ptr<GADAdRenderResult> GADNullableRenderResultArray::renderResultAtIndex(size_t index) const {
    // The index is unsigned, so this one test is enough. An empty slot also reads as nullptr, but
    // without the error event.
    if (index >= results_.size()) {
        GADLogErrorEvent(nullptr, "Attempted to read a GADAdRenderResult beyond the bounds of the array.");
        return nullptr;
    }
    return results_[index];
}

void GADNullableRenderResultArray::setRenderResult(std::shared_ptr<GADAdRenderResult> result, size_t index) {
    if (index >= results_.size()) {
        GADLogErrorEvent(nullptr, "Attempted to insert a GADAdRenderResult beyond the bounds of the array.");
        return;
    }
    results_[index] = std::move(result);
}
