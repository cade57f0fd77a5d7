/*
 * Fills a dictionary of per-adapter flags in one of two ways. With cached adapter settings, it
 * first gathers the permission that fits the ad unit's platform for each adapter, then writes the
 * adapters allowed for the full app, then the registered ones allowed to collect. Without them it
 * writes the global bundles and then the registered adapters. A later write replaces an entry of
 * the same name, and entries under other names stay in the caller's dictionary.
 */
#include "ads/mediation/bidding/GADRTBAdapterSettings.h"

#include <map>

#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADCLDCache.h"
#include "ads/core/util/GADRegexHelpers.h"
#include "ads/mediation/registry/GADRTBAdapterManager.h"

using platform::Value;

namespace {

// A missing key reads as false, so a permission has to be granted explicitly.
bool boolAt(const Value::Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    return it != dictionary.end() && it->second.boolValue();
}

Value::Dictionary entry(bool collectSecureSignals, bool enableRendering) {
    return {{"collect_secure_signals", Value(collectSecureSignals)}, {"enable_rendering", Value(enableRendering)}};
}

std::vector<std::string> registeredNames(const std::optional<std::string>& adUnitID, const std::vector<std::string>& adTypes) {
    return GADRTBAdapterManager::sharedInstance().registeredAdapterNamesForAdUnitID(adUnitID, adTypes).value_or(
        std::vector<std::string>{});
}

}  // namespace

std::string GADAdUnitPlatform(const std::optional<std::string>& adUnitID) {
    // An absent ad unit ID is matched as empty text. The patterns are tried in order, so a unit
    // that fits both is "VOROV".
    const std::string unit = adUnitID.value_or("");
    const auto& settings = GADSettings::sharedInstance();
    if (GADStringMatchesPatternOnce(settings->stringForKey("vorov_ad_unit_id_regex_pattern"), unit)) return "VOROV";
    if (GADStringMatchesPatternOnce(settings->stringForKey("ad_manager_ad_unit_id_regex_pattern"), unit)) return "AD_MANAGER";
    return "UNKNOWN";
}

void GADInsertAdapterSettingsIntoDictionary(Value::Dictionary& settings, const std::optional<std::string>& adUnitID,
                                            const std::vector<std::string>& adTypes) {
    const Value::Array adapterSettings = GADCachedAdapterSettingsValue();
    // Only an empty list falls back to the bundles. A list that holds nothing for this platform
    // adds no adapter at all.
    if (adapterSettings.empty()) {
        GADInsertSignalAdapterBundlesIntoDictionary(settings, adUnitID, adTypes);
        return;
    }
    const std::string platform = GADAdUnitPlatform(adUnitID);
    std::map<std::string, Value::Dictionary> permissions;
    for (const Value& member : adapterSettings) {
        const Value::Dictionary* adapter = member.asDictionary();
        if (!adapter) continue;
        const Value* name = adapter->count("adapter_class_name") ? &adapter->at("adapter_class_name") : nullptr;
        const Value* set = adapter->count("permission_set") ? &adapter->at("permission_set") : nullptr;
        if (!name || !name->isString() || !set || !set->isArray()) continue;
        for (const Value& permission : *set->asArray()) {
            const Value::Dictionary* fields = permission.asDictionary();
            const Value* own = fields && fields->count("platform") ? &fields->at("platform") : nullptr;
            if (own && own->isString() && *own->asString() == platform) {
                // The first match wins twice: break stops at the adapter's first permission for
                // the platform, and emplace keeps the earlier one when a class name is listed
                // again.
                permissions.emplace(*name->asString(), *fields);
                break;
            }
        }
    }
    for (const auto& [name, permission] : permissions) {
        if (boolAt(permission, "collect_secure_signals_on_full_app")) {
            settings[name] = Value(entry(true, boolAt(permission, "enable_rendering")));
        }
    }
    // Registration is what the plain permission needs in addition. With "collect_secure_signals"
    // true and "enable_rendering" absent, a registered adapter gets true and false, while an
    // unregistered one is left out unless the full-app pass added it.
    for (const std::string& name : registeredNames(adUnitID, adTypes)) {
        auto it = permissions.find(name);
        if (it != permissions.end() && boolAt(it->second, "collect_secure_signals")) {
            settings[name] = Value(entry(true, boolAt(it->second, "enable_rendering")));
        }
    }
}

void GADInsertSignalAdapterBundlesIntoDictionary(Value::Dictionary& settings, const std::optional<std::string>& adUnitID,
                                                 const std::vector<std::string>& adTypes) {
    for (const Value& bundle : GADRTBAdapterManager::sharedInstance().registeredSignalAdapterBundles().value_or(Value::Array{})) {
        const Value::Dictionary* fields = bundle.asDictionary();
        if (!fields) continue;
        auto name = fields->find("adapter_class_name");
        if (name == fields->end() || !name->second.isString()) continue;
        settings[*name->second.asString()] = Value(entry(boolAt(*fields, "collect_signals"), boolAt(*fields, "render")));
    }
    // Runs after the bundles so that registration wins: a bundle with "collect_signals" false and
    // "render" true ends as true and true when its adapter is also registered here.
    for (const std::string& name : registeredNames(adUnitID, adTypes)) settings[name] = Value(entry(true, true));
}
