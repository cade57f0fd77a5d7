/*
 * Keeps lookup tables of bidding adapters and their credentials in step with the cached server
 * configuration. Notifications and start() call updateAdapters, which queues one block for the ad
 * unit tables and another for the signal adapters on the serial lockQueue_. Public lookups enter
 * the same queue synchronously and copy their results out, so the private lookup helpers rely on
 * already running there and take no lock. Credentials come from two sources: typed ones, filed by
 * class, ad unit and format, and untyped ones, filed by class alone and appended after the typed.
 */
#include "ads/mediation/registry/GADRTBAdapterManager.h"

#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADCLDCache.h"
#include "ads/mediation/protocols/GADRTBAdapter.h"
#include "ads/request/adunit/GADAdUnitIDSettings.h"
#include "ads/request/load/GADRemoteConfigurationSource.h"
#include "platform/foundation/ClassRegistry.h"

using platform::Value;

namespace {

// Missing and non-string values both come back as an empty string, which callers treat as "not
// set".
std::string stringAt(const Value::Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    return it != dictionary.end() && it->second.isString() ? *it->second.asString() : std::string();
}

// The pointer refers into the dictionary, so it is valid only while that dictionary lives
// unchanged.
const Value* valueAt(const Value::Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

bool isUsableBiddingClass(const std::string& name) {
    return platform::ClassRegistry::shared().conformsToProtocol(name, kGADRTBAdapterProtocol);
}

}  // namespace

GADRTBAdapterManager& GADRTBAdapterManager::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static auto* instance = [] {
        // start() runs inside the static's initializer, so no caller gets the instance before its
        // first update has been queued.
        auto* manager = new GADRTBAdapterManager();
        manager->start();
        return manager;
    }();
    return *instance;
}

std::unique_ptr<GADRTBAdapterManager> GADRTBAdapterManager::makeForTesting() {
    std::unique_ptr<GADRTBAdapterManager> manager(new GADRTBAdapterManager());
    manager->start();
    return manager;
}

GADRTBAdapterManager::GADRTBAdapterManager()
    : lockQueue_(platform::DispatchQueue::makeSerial("com.zivire.vorov.n.adapter-manager", platform::QoS::UserInitiated)) {}

GADRTBAdapterManager::~GADRTBAdapterManager() {
    *alive_ = false;
    // Queued updates hold a raw this, so the destructor waits for them before the tables are
    // destroyed.
    flush();
}

void GADRTBAdapterManager::start() {
    std::weak_ptr<bool> alive = alive_;
    auto update = [this, alive](const GADNotification&) {
        if (alive.lock()) updateAdapters();
    };
    for (const char* name : {kGADCLDUpdateDidNotification, kGADCLDCacheExpireDidNotification}) {
        observers_.addObserverForName(name, GADObserverCollection::allObjects(), nullptr, update);
    }
    // Observers are in place before this first update, so a configuration change arriving
    // meanwhile queues another one.
    updateAdapters();
}

void GADRTBAdapterManager::flush() {
    // The queue is serial, so this empty block gets its turn only after the blocks queued earlier
    // have finished.
    lockQueue_->sync([] {});
}

void GADRTBAdapterManager::updateAdapters() {
    updateRTBAdapters();
    updateGlobalAdapters();
}

void GADRTBAdapterManager::updateRTBAdapters() {
    if (!GADSettings::sharedInstance()->boolForKey("gads:rtb_mediation_enabled")) return;
    // The cache is read on the calling thread and the array moved into the block; just the
    // rebuilding of the tables happens on the queue.
    Value::Array adUnitSettings = GADCLDCachedAdUnitIDSettings();
    lockQueue_->async([this, adUnitSettings = std::move(adUnitSettings)] { updateAdUnitAdapterConfiguration(adUnitSettings); });
}

void GADRTBAdapterManager::updateAdUnitAdapterConfiguration(const Value::Array& adUnitSettings) {
    // Both tables describe one configuration: credentials of an earlier one must not survive it.
    AdUnitTables tables = readAdUnitSettings(
        adUnitSettings, GADSettings::sharedInstance()->boolForKey("enable_adapter_fails_to_instantiate_errors"));
    typedAdapterNames_ = std::move(tables.names);
    mediationCredentials_ = std::move(tables.credentials);
}

// Builds both tables without touching the manager's state. Suppose unit "u1" with format "banner"
// has two networks, both listing adapter "A" with non-empty data: names["u1"]["banner"] is {"A"},
// as a set drops the repeat, while credentials["A"]["u1"]["banner"] holds two entries in network
// order.
GADRTBAdapterManager::AdUnitTables GADRTBAdapterManager::readAdUnitSettings(const Value::Array& adUnitSettings,
                                                                          bool keepUnusableClasses) {
    TypedNames names;
    TypedCredentials credentials;
    for (const Value& member : adUnitSettings) {
        const Value::Dictionary* adUnit = member.asDictionary();
        if (!adUnit) {
            GADLogErrorEventWithFormat(nullptr, "Ad unit ID settings contains invalid object. Object: %@", member);
            continue;
        }
        const std::string adUnitID = stringAt(*adUnit, "ad_unit_id");
        // The unit gets an entry even if no adapter follows; name lookups treat such an empty
        // entry like a missing unit. try_emplace keeps what an earlier member with the same ID
        // collected.
        if (!adUnitID.empty()) names.try_emplace(adUnitID);
        const Value* mediationConfig = valueAt(*adUnit, "mediation_config");
        const Value* networks = mediationConfig && mediationConfig->isDictionary()
                                    ? valueAt(*mediationConfig->asDictionary(), "ad_networks")
                                    : nullptr;
        if (!networks || !networks->isArray()) continue;
        const std::string format = stringAt(*adUnit, "format");
        for (const Value& networkValue : *networks->asArray()) {
            const Value::Dictionary* network = networkValue.asDictionary();
            if (!network) continue;
            const Value* adapters = valueAt(*network, "rtb_adapters");
            if (!adapters || !adapters->isArray()) continue;
            const Value* data = valueAt(*network, "data");
            for (const Value& adapter : *adapters->asArray()) {
                if (!adapter.isString()) {
                    GADLogErrorEventWithFormat(nullptr, "RTB adapter settings contains invalid object. Object: %@", adapter);
                    continue;
                }
                const std::string& name = *adapter.asString();
                // Checked before the format, so an unusable class in a unit without a format is
                // skipped silently rather than reported.
                if (!keepUnusableClasses && !isUsableBiddingClass(name)) continue;
                // Sits inside the adapter loop: a unit without a format is reported once per
                // adapter that gets this far, and not at all if it lists none.
                if (format.empty()) {
                    GADLogErrorEventWithFormat(nullptr, "Found RTB adapter settings with no format. Configuration: %@",
                                               *adUnit);
                    continue;
                }
                // Skipping before either insertion keeps the tables consistent: an adapter without
                // data or unit ID appears in neither the names nor the credentials.
                if (!data || !data->isDictionary() || data->asDictionary()->empty() || adUnitID.empty()) continue;
                credentials[name][adUnitID][format].push_back(std::make_shared<GADMediationCredentials>(
                    GADAdFormatFromString(format), *data->asDictionary()));
                names[adUnitID][format].insert(name);
            }
        }
    }
    return {std::move(names), std::move(credentials)};
}

void GADRTBAdapterManager::updateGlobalAdapters() {
    lockQueue_->async([this] {
        // Cleared before the setting is read, so switching signal mediation off empties these
        // tables at the next update, unlike the ad unit tables, which stay.
        signalAdapterBundles_.reset();
        untypedCredentials_.clear();
        if (!GADSettings::sharedInstance()->boolForKey("gads:esp_mediation_enabled")) return;
        Value::Array bundles = GADCLDCachedSignalAdapters();
        for (const Value& bundle : bundles) {
            const Value::Dictionary* entry = bundle.asDictionary();
            if (!entry) continue;
            const Value* name = valueAt(*entry, "adapter_class_name");
            const Value* data = valueAt(*entry, "data");
            if (name && name->isString() && data && data->isDictionary()) {
                // Assignment means that a later bundle for the same class replaces the earlier
                // data; typed credentials accumulate instead.
                untypedCredentials_[*name->asString()] = *data->asDictionary();
            }
        }
        // Stored after the loop because the move empties the local array. The full array is kept,
        // including entries that gave no credentials.
        signalAdapterBundles_ = std::move(bundles);
    });
}

// Must run on lockQueue_. The ancestor is a fallback, not an addition: if the unit has {"A"} for
// this type and its ancestor {"B"}, the answer is {"A"}; "B" is returned only when the unit's own
// set is missing or empty.
std::set<std::string> GADRTBAdapterManager::registeredAdapterNamesForAdType(const std::string& adUnitID,
                                                                          const std::string& adType) {
    auto namesFor = [&](const std::string& unit) -> const std::set<std::string>* {
        auto unitIt = typedAdapterNames_.find(unit);
        if (unitIt == typedAdapterNames_.end()) return nullptr;
        auto formatIt = unitIt->second.find(adType);
        return formatIt == unitIt->second.end() || formatIt->second.empty() ? nullptr : &formatIt->second;
    };
    if (const auto* own = namesFor(adUnitID)) return *own;
    if (auto ancestor = GADAdUnitIDSettings::sharedInstance().nearestAncestorOfAdUnitID(adUnitID, adType)) {
        if (const auto* inherited = namesFor(*ancestor)) return *inherited;
    }
    return {};
}

std::optional<std::vector<std::string>> GADRTBAdapterManager::registeredAdapterNamesForAdUnitID(
    const std::optional<std::string>& adUnitID, const std::vector<std::string>& adTypes) {
    if (!GADSettings::sharedInstance()->boolForKey("gads:rtb_mediation_enabled")) return std::nullopt;
    std::set<std::string> names;
    lockQueue_->sync([&] {
        // No ad unit ID yields an empty list, as opposed to nullopt, which stands for mediation
        // being off.
        if (!adUnitID) return;
        // Merging into a set keeps a class found under several ad types from being listed twice.
        for (const std::string& adType : adTypes) names.merge(registeredAdapterNamesForAdType(*adUnitID, adType));
    });
    return std::vector<std::string>(names.begin(), names.end());
}

std::optional<Value::Array> GADRTBAdapterManager::registeredSignalAdapterBundles() {
    std::optional<Value::Array> bundles;
    lockQueue_->sync([&] { bundles = signalAdapterBundles_; });
    return bundles;
}

std::optional<GADRTBAdapterManager::CredentialsList> GADRTBAdapterManager::untypedCredentials(
    const std::string& className, const std::string& adType) {
    auto it = untypedCredentials_.find(className);
    if (it == untypedCredentials_.end()) return std::nullopt;
    // Made afresh for each lookup and stamped with the requested format, since the stored data
    // carries none.
    return CredentialsList{std::make_shared<GADMediationCredentials>(GADAdFormatFromString(adType), it->second)};
}

// Must run on lockQueue_. An empty list and nullopt differ: empty means the unit is configured but
// has nothing for this type. With credentials for "A" only under "u1" and "banner", and no
// ancestors, asking for another format on "u1" gives an empty list, while asking for "u2" gives
// nullopt.
std::optional<GADRTBAdapterManager::CredentialsList> GADRTBAdapterManager::typedCredentials(
    const std::string& className, const std::string& adUnitID, const std::string& adType) {
    auto classIt = mediationCredentials_.find(className);
    auto listAt = [&](const std::string& unit) -> const CredentialsList* {
        if (classIt == mediationCredentials_.end()) return nullptr;
        auto unitIt = classIt->second.find(unit);
        if (unitIt == classIt->second.end()) return nullptr;
        auto formatIt = unitIt->second.find(adType);
        return formatIt == unitIt->second.end() ? nullptr : &formatIt->second;
    };
    if (const auto* own = listAt(adUnitID)) return *own;
    if (auto ancestor = GADAdUnitIDSettings::sharedInstance().nearestAncestorOfAdUnitID(adUnitID, adType)) {
        if (const auto* inherited = listAt(*ancestor)) return *inherited;
        // Once an ancestor is found the answer is engaged, even for a class that has no typed
        // credentials at all.
        return CredentialsList{};
    }
    const bool hasEntryForAdUnit = classIt != mediationCredentials_.end() && classIt->second.count(adUnitID) > 0;
    return hasEntryForAdUnit ? std::optional<CredentialsList>(CredentialsList{}) : std::nullopt;
}

std::optional<GADRTBAdapterManager::CredentialsList> GADRTBAdapterManager::credentialsForAdType(
    const std::string& className, const std::string& adUnitID, const std::string& adType) {
    std::optional<CredentialsList> untyped = untypedCredentials(className, adType);
    std::optional<CredentialsList> typed = typedCredentials(className, adUnitID, adType);
    // Without a typed result the untyped one decides alone, and may itself be nullopt. Otherwise
    // two typed entries and one untyped give three, the untyped last.
    if (!typed) return untyped;
    if (untyped) typed->insert(typed->end(), untyped->begin(), untyped->end());
    return typed;
}

std::shared_ptr<GADRTBMediationSignalsConfiguration> GADRTBAdapterManager::credentialsForAdapterClass(
    const std::string& className, const std::string& adUnitID, const std::vector<std::string>& adTypes) {
    CredentialsList all;
    // Tracked apart from the list's size, because an empty list counts as found and produces a
    // configuration without credentials, not null.
    bool found = false;
    // All ad types are looked up in one block, so no update can swap the tables between them.
    // Untyped credentials recur once per ad type: two types give two entries, each with its own
    // format.
    lockQueue_->sync([&] {
        for (const std::string& adType : adTypes) {
            if (auto list = credentialsForAdType(className, adUnitID, adType)) {
                found = true;
                all.insert(all.end(), list->begin(), list->end());
            }
        }
    });
    return found ? std::make_shared<GADRTBMediationSignalsConfiguration>(std::move(all)) : nullptr;
}
