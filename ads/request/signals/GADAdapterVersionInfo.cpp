/*
 * Looks an adapter class up by name and calls its version class methods through the registry. The
 * mediation adapter protocol is tried first and answers with version numbers that are turned into
 * text; the ad network adapter protocol is the fallback, and its version is already a string.
 */
#include "ads/request/signals/GADAdapterVersionInfo.h"

#include <functional>

#include "ads/core/util/GADVersionHelpers.h"
#include "ads/request/signals/GADMediationAdapterProtocols.h"
#include "platform/foundation/ClassRegistry.h"

platform::Value::Dictionary GADAdapterVersionInfo(const std::string& className) {
    const platform::ClassRegistry& registry = platform::ClassRegistry::shared();
    platform::Value::Dictionary info;
    if (!registry.classExists(className)) return info;
    if (registry.conformsToProtocol(className, kGADMediationAdapterProtocol)) {
        auto adapterVersion = registry.classMethod<GADVersionNumber()>(className, "adapterVersion");
        if (!adapterVersion) adapterVersion = registry.classMethod<GADVersionNumber()>(className, "version");
        if (adapterVersion) {
            info["adapter_version"] = platform::Value(GADStringFromVersionNumber(adapterVersion()));
            if (auto sdkVersion = registry.classMethod<GADVersionNumber()>(className, "adSDKVersion")) {
                info["sdk_version"] = platform::Value(GADStringFromVersionNumber(sdkVersion()));
            }
            // Ends the lookup, so a class conforming to both protocols keeps this version. A class
            // with neither version method falls through, and its "adSDKVersion" is then not asked.
            return info;
        }
    }
    if (registry.conformsToProtocol(className, kGADMAdNetworkAdapterProtocol)) {
        if (auto adapterVersion = registry.classMethod<std::string()>(className, "adapterVersion")) {
            info["adapter_version"] = platform::Value(adapterVersion());
        }
    }
    return info;
}
