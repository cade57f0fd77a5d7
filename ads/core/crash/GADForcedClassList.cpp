/*
 * Filters the registry's class names down to a list by name alone and looks each remaining name up
 * in the registry.
 */
#include "ads/core/crash/GADForcedClassList.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

bool isForced(std::string_view name) {
    static constexpr std::array<std::string_view, 4> kLeftOut = {"GADGestureRecognizer", "GADMarketplaceKitSignals",
                                                                 "GADPAIDIdentifier", "GADPAIDManager"};
    if (!name.starts_with("GAD") && !name.starts_with("VUZ")) return false;
    if (name.starts_with("GADOMID")) return false;
    // Names are left out here on an exact match only: "GADPAIDManager" goes, while a longer name
    // that merely begins with it would stay.
    return std::find(kLeftOut.begin(), kLeftOut.end(), name) == kLeftOut.end();
}

}  // namespace

std::vector<std::string> GADForcedClassList(const platform::ClassRegistry& registry) {
    std::vector<std::string> names = registry.registeredClassNames();
    // Erasing keeps the relative order of the names, so the list's order is the one the registry
    // delivers; nothing here sorts it.
    std::erase_if(names, [](const std::string& name) { return !isForced(name); });
    return names;
}

void GADForceLinkClasses() {
    const platform::ClassRegistry& registry = platform::ClassRegistry::shared();
    for (const std::string& name : GADForcedClassList(registry)) static_cast<void>(registry.classExists(name));
}
