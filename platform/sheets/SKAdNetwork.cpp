/*
 * Keeps a process-wide list of running impressions under one mutex and answers each start or end
 * through a completion. Start checks the values and then the list before adding; end removes the
 * entry. Both settle the result under the lock and release it before handing the completion to a
 * global queue, so a completion may call back into these methods.
 */
#include "platform/sheets/SKAdNetwork.h"

#include <algorithm>
#include <mutex>

#include "platform/core/DispatchQueue.h"

namespace platform {

namespace {
struct Running {
    std::mutex mutex;
    std::vector<std::shared_ptr<SKAdImpression>> impressions;
};
// The object is created on first use and not deleted, so the list and its mutex outlive static
// destruction and stay usable by threads still running at exit.
Running& running() {
    static Running* r = new Running();
    return *r;
}

Error adNetworkError(SKANErrorCode code, std::string description) {
    return Error::withDescription(SKANErrorDomain, static_cast<int>(code), std::move(description));
}

// For the optional values only presence is checked: a campaign of 0 or an empty version string
// passes. The advertised item is a plain integer, so there 0 means missing.
bool hasRequiredValues(const SKAdImpression& i) {
    return i.advertisedAppStoreItemIdentifier != 0 && i.adNetworkIdentifier && i.adCampaignIdentifier &&
           i.sourceAppStoreItemIdentifier && i.version && i.adImpressionIdentifier && i.timestamp && i.signature;
}

void complete(SKAdNetwork::Completion completion, std::optional<Error> error) {
    // A caller may pass an empty completion; calling an empty std::function would throw on the
    // queue.
    if (!completion) return;
    DispatchQueue::global()->async([completion = std::move(completion), error = std::move(error)] { completion(error); });
}
}  // namespace

void SKAdNetwork::startImpression(const std::shared_ptr<SKAdImpression>& impression, Completion completion) {
    std::optional<Error> error;
    if (!impression || !hasRequiredValues(*impression)) {
        error = adNetworkError(SKANErrorCode::ImpressionMissingRequiredValue, "The impression lacks a required value.");
    } else {
        auto& r = running();
        std::lock_guard lock(r.mutex);
        // Pointers are compared, not values: two separate objects with equal fields can both run,
        // while the same object cannot be started twice.
        if (std::find(r.impressions.begin(), r.impressions.end(), impression) != r.impressions.end())
            error = adNetworkError(SKANErrorCode::ImpressionAlreadyStarted, "The impression has already started.");
        else
            r.impressions.push_back(impression);
    }
    complete(std::move(completion), std::move(error));
}

void SKAdNetwork::endImpression(const std::shared_ptr<SKAdImpression>& impression, Completion completion) {
    std::optional<Error> error;
    {
        auto& r = running();
        std::lock_guard lock(r.mutex);
        auto it = std::find(r.impressions.begin(), r.impressions.end(), impression);
        // A null impression gets the same answer as one that was never started or has already
        // ended.
        if (!impression || it == r.impressions.end())
            error = adNetworkError(SKANErrorCode::ImpressionNotFound, "The impression is not running.");
        else
            r.impressions.erase(it);
    }
    complete(std::move(completion), std::move(error));
}

std::vector<std::shared_ptr<SKAdImpression>> SKAdNetwork::runningImpressions() {
    auto& r = running();
    std::lock_guard lock(r.mutex);
    // The returned vector is a copy made under the lock, so callers can walk it while others start
    // or end impressions. The impressions themselves are shared.
    return r.impressions;
}

void SKAdNetwork::reset() {
    auto& r = running();
    std::lock_guard lock(r.mutex);
    r.impressions.clear();
}

}  // namespace platform
