/*
 * Resolves the class names in a mediation configuration to registered classes that can do the job
 * asked for. The adapter search walks the configured names in order and returns the first that
 * fits, while the custom-event search checks a single name. Both return nothing on failure and
 * pass their message to one helper. A third function makes no checks and supplies a name even
 * after a failed search.
 */
#include "ads/mediation/render/GADMediationClassLookup.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/logging/GADStringWithFormat.h"
#include "ads/mediation/config/GADMediationEntries.h"
#include "ads/mediation/protocols/GADMAdNetworkAdapter.h"
#include "platform/foundation/ClassRegistry.h"

namespace {

constexpr const char* kCannotFindAdapterFormat =
    "Cannot find an ad network adapter with the name(s): %@. Remember to link all required ad network "
    "adapters and SDKs, and set -ObjC in the 'Other Linker Flags' setting of your build target.";
constexpr const char* kOldAPIFormat = "Ad network adapter %@ implements an old API. Please update the adapter.";

void reportLookupFailure(std::optional<platform::Error>* error, const std::string& message) {
    if (!error) return;
    *error = GADErrorWithCode(8, message);
    GADLogger::sharedInstance().logFeature(nullptr, "error", "<Zivire> %@", message);
}

// Names {"A", "B"} give "A,B"; an empty list gives an empty text.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += ",";
        text += name;
    }
    return text;
}

}  // namespace

std::optional<std::string> GADAdapterClassForConfiguration(const platform::Value::Dictionary& adConfiguration,
                                                           std::optional<platform::Error>* error,
                                                           const GADAdapterRequirement& requirement) {
    const platform::ClassRegistry& registry = platform::ClassRegistry::shared();
    const std::vector<std::string> names = GADMediationAdapterNames(adConfiguration);
    // Set when a class exists but does not fit, and overwritten by later ones. With A not
    // registered and B lacking the selector, the message is about B's old API; the "cannot find"
    // text, listing all names, is used when no named class exists.
    std::optional<std::string> message;
    for (const std::string& name : names) {
        if (!registry.classExists(name)) continue;
        std::string candidate = name;
        // The redirect is tried when the named class lacks the selector, and it is taken if the
        // class it names is registered. Otherwise the candidate stays as it was and fails the
        // check below.
        if (!registry.instancesRespondToSelector(candidate, requirement.selector)) {
            auto mainAdapterClass = registry.classMethod<GADMAdNetworkAdapterClassName>(candidate, kGADMainAdapterClassSelector);
            if (mainAdapterClass) {
                const std::string redirected = mainAdapterClass();
                if (registry.classExists(redirected)) candidate = redirected;
            }
        }
        // A redirected class has to pass the same two checks as a named one. Its own
        // "mainAdapterClass" is not asked, so there is one redirect at most.
        if (registry.conformsToProtocol(candidate, requirement.protocol) &&
            registry.instancesRespondToSelector(candidate, requirement.selector)) {
            return candidate;
        }
        // Reports the configured name, not the redirected one, since that is the name found in the
        // configuration.
        message = GADStringWithFormat(kOldAPIFormat, name);
    }
    if (!message) message = GADStringWithFormat(kCannotFindAdapterFormat, joined(names));
    reportLookupFailure(error, *message);
    return std::nullopt;
}

std::optional<std::string> GADAdapterClassNameForConfiguration(const std::optional<std::string>& adapterClass,
                                                               const platform::Value::Dictionary& adConfiguration) {
    // The fallback is not checked against the registry, so the result may name a class that does
    // not exist. It suits reporting, not creating an adapter.
    if (adapterClass) return adapterClass;
    std::vector<std::string> names = GADMediationAdapterNames(adConfiguration);
    if (names.empty()) return std::nullopt;
    return names.front();
}

std::optional<std::string> GADCustomEventClassFromDictionary(const platform::Value::Dictionary& adConfiguration,
                                                             const std::string& protocol,
                                                             std::optional<platform::Error>* error) {
    const platform::ClassRegistry& registry = platform::ClassRegistry::shared();
    const std::string name = GADMediationEntriesFromAdConfiguration(adConfiguration).customEventClassName.value_or("");
    // Existence is tested before conformance, so a class that is not registered and one of the
    // wrong protocol give different messages.
    if (!registry.classExists(name)) {
        reportLookupFailure(error, GADStringWithFormat("Cannot find Custom Event class named %@.", name));
        return std::nullopt;
    }
    if (!registry.conformsToProtocol(name, protocol)) {
        reportLookupFailure(error,
                            GADStringWithFormat("Custom Event class %@ does not conform to the %@ protocol.", name, protocol));
        return std::nullopt;
    }
    return name;
}
