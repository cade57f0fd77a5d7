/*
 * Builds, compares and keys the configurations that the preload cache sorts its buffers by.
 * Equality covers ad unit, format and request, while the hash and the cache key leave the request
 * out: equal configurations share both, but a shared key does not prove equality.
 */
#include "ads/request/preload/GADPreloadConfiguration.h"

#include <functional>

#include "ads/request/load/GADRequest.h"

GADPreloadConfiguration::GADPreloadConfiguration(std::string adUnitID, int64_t format,
                                                 const std::shared_ptr<const GADRequest>& request)
    : adUnitID_(std::move(adUnitID)), format_(format), request_(request ? request->copy() : GADRequest::request()) {
    // Set on the copy, so the request the caller passed in keeps its own origin.
    request_->setRequestOrigin("preload");
}

GADPreloadConfiguration::GADPreloadConfiguration(std::string adUnitID, int64_t format)
    : GADPreloadConfiguration(std::move(adUnitID), format, GADRequest::request()) {}

bool GADPreloadConfiguration::isEqual(const GADPreloadConfiguration* other) const {
    if (other == this) return true;
    if (!other) return false;
    return adUnitID_ == other->adUnitID_ && format_ == other->format_ && request_->isEqualToRequest(other->request_);
}

size_t GADPreloadConfiguration::hash() const {
    return std::hash<std::string>{}(adUnitID_) + static_cast<size_t>(format_);
}

std::string GADPreloadCacheKey(const GADPreloadConfiguration& configuration) {
    return std::to_string(configuration.format()) + "_" + configuration.adUnitID();
}
