#pragma once
// The test network's adapter: set-up checks the configured app key, and bidding answers a
// token the network's server verifies. The server configures how each call answers
// (TestNetworkBehaviour.h). The format classes live beside it.

#include <memory>

#include "ads/mediation/protocols/GADRTBAdapter.h"
#include "platform/foundation/Object.h"

inline constexpr const char* kTestNetworkAdapterClassName = "GADMediationAdapterTestNetwork";
inline constexpr const char* kTestNetworkErrorDomain = "com.testnetwork.adapter";

class GADMediationAdapterTestNetwork : public platform::Object, public GADRTBAdapter {
public:
    static void setUpWithConfiguration(std::shared_ptr<const GADMediationServerConfiguration> configuration,
                                       GADMediationAdapterSetUpCompletionBlock completionHandler);

    void collectSignalsForRequestParameters(std::shared_ptr<const GADRTBRequestParameters> params,
                                            GADRTBSignalCompletionHandler completionHandler) override;
};
