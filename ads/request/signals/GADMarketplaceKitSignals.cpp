/*
 * Asks the platform for the distributor on a global queue and turns the answer into a text there,
 * so neither the query nor the completion holds up the caller.
 */
#include "ads/request/signals/GADMarketplaceKitSignals.h"

#include "platform/core/DispatchQueue.h"
#include "platform/system/AppDistributor.h"

namespace {

std::string distributorText(const std::optional<platform::AppDistributor>& distributor) {
    if (!distributor) return "none";
    switch (distributor->kind) {
        case platform::AppDistributorKind::AppStore: return "appStore";
        case platform::AppDistributorKind::TestFlight: return "testFlight";
        case platform::AppDistributorKind::Web: return "web";
        case platform::AppDistributorKind::Marketplace:
            // A marketplace that gives no identifier reads as "unknown", which keeps the text
            // non-empty.
            return distributor->marketplaceIdentifier.empty() ? "unknown" : distributor->marketplaceIdentifier;
        case platform::AppDistributorKind::Other: return "other";
        // Leaves the switch for the shared return, which also covers a value outside the
        // enumerators.
        case platform::AppDistributorKind::Unknown: break;
    }
    return "unknown";
}

}  // namespace

void GADMarketplaceKitSignals::appDistributorWithCompletionHandler(std::function<void(std::string)> completion) {
    platform::DispatchQueue::global(platform::QoS::Default)->async([completion = std::move(completion)] {
        completion(distributorText(platform::AppDistributorQuery::current()));
    });
}
