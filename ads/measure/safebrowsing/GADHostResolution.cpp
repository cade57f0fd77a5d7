/*
 * Turns a host name into its first address through the platform resolver and reports through the
 * completion. Names that cannot be looked up are refused before the resolver is called; for the
 * rest, GADHostResolutionOutcome reduces the resolver's answer to either an address or an error,
 * never both.
 */
#include "ads/measure/safebrowsing/GADHostResolution.h"

#include "ads/core/errors/GADErrors.h"
#include "platform/core/DispatchQueue.h"
#include "platform/system/HostResolver.h"

namespace {

constexpr int64_t kGADHostResolutionErrorCode = 12;

platform::Error resolutionError(const std::string& text) { return GADErrorWithCode(kGADHostResolutionErrorCode, text); }

// A name the resolver cannot even be given: empty, or cut short by a NUL character.
bool isUsableHostName(const std::string& host) { return !host.empty() && host.find('\0') == std::string::npos; }

}  // namespace

std::pair<std::optional<std::string>, std::optional<platform::Error>> GADHostResolutionOutcome(
    const std::string& host, const std::vector<std::string>& addresses, const std::optional<platform::Error>& resolverError) {
    // The resolver's error is checked first, so addresses delivered along with one are ignored.
    if (resolverError) return {std::nullopt, resolutionError("Couldn't start resolution of " + host)};
    if (addresses.empty()) return {std::nullopt, resolutionError("Couldn't resolve IP of " + host)};
    return {addresses.front(), std::nullopt};
}

void GADResolveIPAddressesOfHostAsync(const std::optional<std::string>& host, GADHostResolutionCompletion completion) {
    const std::shared_ptr<platform::DispatchQueue>& queue = platform::DispatchQueue::global();
    if (!host || !isUsableHostName(*host)) {
        const platform::Error error =
            host ? resolutionError("Couldn't create CFHost for " + *host) : resolutionError("Can't resolve a nil hostname.");
        // Even an immediate failure is queued, so the completion does not run inside this call and
        // callers see the same threading either way.
        queue->async([completion = std::move(completion), error] { completion(std::nullopt, error); });
        return;
    }
    // The host is copied into the callback because the caller's string may be gone when the answer
    // arrives.
    platform::HostResolver::resolve(*host, queue, [host = *host, completion = std::move(completion)](
                                                      std::vector<std::string> addresses, std::optional<platform::Error> error) {
        auto [address, failure] = GADHostResolutionOutcome(host, addresses, error);
        completion(std::move(address), std::move(failure));
    });
}
