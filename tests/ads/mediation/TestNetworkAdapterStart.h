#pragma once
// Starts the SDK with the built adapters folder named in the bundle, so the test network's
// adapter library is loaded from it.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "PageRoadSupport.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/mediation/setup/GADAdapterLibraries.h"
#include "platform/foundation/Bundle.h"

namespace mediationtest {

inline constexpr const char* kTestNetworkAdapter = "GADMediationAdapterTestNetwork";

// Points the bundle's adapters folder at the built adapters.
inline void nameAdaptersFolder() {
    auto bundle = platform::Bundle::main();
    ASSERT_TRUE(bundle);
    platform::Value::Dictionary info = bundle->infoDictionary();
    info[kGADMediationAdaptersFolderKey] = platform::Value(SONVALE_ADAPTERS_DIR);
    const std::string path = bundle->bundlePath();
    std::ofstream(path + "/Info.plist") << platform::Value(info).toJSON();
    platform::Bundle::setMainBundlePath(path);
}

// Starts the SDK and waits for its statuses; empty on time-out.
inline std::optional<GADInitializationStatus> startWithAdapters() {
    nameAdaptersFolder();
    // A loaded machine may take longer than the default 10 s to fetch the configuration.
    pageroad::setSettings({{"gads:adapter_init:cld_timeout", platform::Value("60")}});
    std::optional<GADInitializationStatus> started;
    GADMobileAds::sharedInstance().startWithCompletionHandler(
        [&](const GADInitializationStatus& status) { started = status; });
    pageroad::waitFor([&] { return started.has_value(); }, 60);
    return started;
}

}  // namespace mediationtest
