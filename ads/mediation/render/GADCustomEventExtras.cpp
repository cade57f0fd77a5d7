/*
 * Keeps a dictionary of extras per label behind one mutex, so setting, reading and clearing can
 * come from different threads.
 */
#include "ads/mediation/render/GADCustomEventExtras.h"

#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADLogger.h"

void GADCustomEventExtras::setExtras(const std::optional<platform::Value::Dictionary>& extras,
                                     const std::optional<std::string>& label) {
    GADLogPublicAPICall("-[GADCustomEventExtras setExtras:forLabel:]", nullptr);
    if (!label) {
        GADLogger::sharedInstance().logFeature(nullptr, "error", "<Zivire> Must specify a label for extras.");
        return;
    }
    if (!extras) return;
    std::lock_guard guard(lock_);
    // Replaces the label's whole dictionary and merges nothing: {a: 1} and then {b: 2} leaves {b:
    // 2}.
    extras_[*label] = *extras;
}

std::optional<platform::Value::Dictionary> GADCustomEventExtras::extrasForLabel(const std::string& label) const {
    std::lock_guard guard(lock_);
    auto found = extras_.find(label);
    if (found == extras_.end()) return std::nullopt;
    // A copy made under the lock, so the caller can read it while another thread changes the map.
    return found->second;
}

void GADCustomEventExtras::removeAllExtras() {
    GADLogPublicAPICall("-[GADCustomEventExtras removeAllExtras]", nullptr);
    std::lock_guard guard(lock_);
    extras_.clear();
}

std::map<std::string, platform::Value::Dictionary> GADCustomEventExtras::allExtras() const {
    GADLogPublicAPICall("-[GADCustomEventExtras allExtras]", nullptr);
    std::lock_guard guard(lock_);
    return extras_;
}
