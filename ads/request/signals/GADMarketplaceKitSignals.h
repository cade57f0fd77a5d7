#pragma once
// The application's distributor as a short text: "appStore", "testFlight", "web", an
// alternative marketplace's own identifier, "other", "unknown", or "none" when the platform's
// query failed.

#include <functional>
#include <string>

class GADMarketplaceKitSignals {
public:
    // Returns at once; the completion runs once, later, on a global queue, never with an empty
    // text.
    static void appDistributorWithCompletionHandler(std::function<void(std::string distributor)> completion);
};
