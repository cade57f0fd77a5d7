/*
 * Builds the status value of one adapter, with versions looked up by its name, and the snapshots
 * that map names to such values. Snapshots are never edited in place: a change makes a new one
 * through statusWithEntry. The lookup happens in the constructor, so a status keeps the versions
 * found when it was made.
 */
#include "ads/mediation/setup/GADAdapterStatus.h"

#include "ads/core/logging/GADStringWithFormat.h"
#include "ads/request/signals/GADAdapterVersionInfo.h"

namespace {

// A value that is not a string counts as missing, the same as an absent key.
std::optional<std::string> textAt(const platform::Value::Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end() || !it->second.isString()) return std::nullopt;
    return *it->second.asString();
}

}  // namespace

GADAdapterStatus::GADAdapterStatus(GADAdapterInitializationState state, double latency,
                                   std::optional<std::string> statusDescription, std::string adapterName)
    : adapterName_(std::move(adapterName)), statusDescription_(std::move(statusDescription)), state_(state), latency_(latency) {
    // Reads the member, because the adapterName parameter has already been moved from.
    const platform::Value::Dictionary versions = GADAdapterVersionInfo(adapterName_);
    adapterVersion_ = textAt(versions, "adapter_version");
    SDKVersion_ = textAt(versions, "sdk_version");
}

std::string GADAdapterStatus::description() const {
    const char* state = state_ == GADAdapterInitializationState::NotReady ? "Not Ready"
                        : state_ == GADAdapterInitializationState::Ready  ? "Ready"
                                                                          : "";
    // With the description "timeout" the text ends in "state = Not Ready;timeout>"; without one
    // the semicolon is dropped too.
    const std::string reason = statusDescription_ ? ";" + *statusDescription_ : std::string();
    return GADStringWithFormat("<%@: %p; state = %@%@>", "GADAdapterStatus", static_cast<const void*>(this), state, reason);
}

GADInitializationStatus GADInitializationStatus::withClassNames(const std::vector<std::string>& names) {
    GADInitializationStatus status;
    for (const std::string& name : names) {
        // insert_or_assign works without a default constructor, which GADAdapterStatus lacks and
        // operator[] would need. A repeated name still gives one entry.
        status.adapterStatusesByClassName.insert_or_assign(
            name, GADAdapterStatus(GADAdapterInitializationState::NotReady, 0, std::nullopt, name));
    }
    return status;
}

GADInitializationStatus GADInitializationStatus::statusWithEntry(const GADAdapterStatus& entry, const std::string& name) const {
    // Changes a copy, so snapshots already handed out keep their old entry for this name.
    GADInitializationStatus status = *this;
    status.adapterStatusesByClassName.insert_or_assign(name, entry);
    return status;
}
