#include "ads/measure/safebrowsing/GADHostResolution.h"

#include "ads/core/errors/GADErrors.h"
#include "platform/core/DispatchQueue.h"
#include "platform/system/HostResolver.h"

namespace {

constexpr int64_t kGADHostResolutionErrorCode = 12;

}  // namespace

void GADResolveIPAddressesOfHostAsync(const std::optional<std::string>& host, GADHostResolutionCompletion completion) {
    const std::shared_ptr<platform::DispatchQueue>& queue = platform::DispatchQueue::global();
    if (!host) {
        queue->async([completion = std::move(completion)] {
            completion(std::nullopt, GADErrorWithCode(kGADHostResolutionErrorCode, "Can't resolve a nil hostname."));
        });
        return;
    }
    platform::HostResolver::resolve(*host, queue, [host = *host, completion = std::move(completion)](
                                                      std::vector<std::string> addresses, std::optional<platform::Error> error) {
        if (error || addresses.empty()) {
            completion(std::nullopt, GADErrorWithCode(kGADHostResolutionErrorCode, "Couldn't resolve IP of " + host));
            return;
        }
        completion(addresses.front(), std::nullopt);
    });
}
