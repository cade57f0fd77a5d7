/*
 * Turns the cached remote configuration into two lookup maps and answers which settings apply to
 * an ad unit in a given format. A rebuild reads the caches and validates entries on the calling
 * thread, using local maps, so the queue is held just long enough to swap in a result. A settings
 * lookup first asks the patterns for an ancestor, then tries the unit itself and falls back to
 * that ancestor. The two maps are published by separate blocks, patterns first.
 */
#include "ads/request/adunit/GADAdUnitIDSettings.h"

#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/storage/GADCLDCache.h"
#include "ads/request/load/GADRemoteConfigurationSource.h"

using platform::Value;

GADAdUnitIDSettings& GADAdUnitIDSettings::sharedInstance() {
    // Never destroyed: notifications may still arrive on other threads while the process exits.
    static auto* instance = [] {
        auto* made = new GADAdUnitIDSettings();
        // The first publish is asynchronous too, but its blocks are queued before the instance is
        // returned. A first lookup therefore waits behind them on the serial queue and sees the
        // loaded values.
        made->updateValues();
        return made;
    }();
    return *instance;
}

GADAdUnitIDSettings::GADAdUnitIDSettings()
    : lockQueue_(platform::DispatchQueue::makeSerial("com.zivire.vorov.n.ad-unit-settings", platform::QoS::Default)) {
    for (const char* name : {kGADCLDUpdateDidNotification, kGADCLDCacheExpireDidNotification}) {
        // The raw `this` in the callback relies on the instance living as long as the process.
        observers_.addObserverForName(name, GADObserverCollection::allObjects(), nullptr,
                                      [this](const GADNotification&) { updateValues(); });
    }
}

void GADAdUnitIDSettings::updateValues() {
    updateAdUnitPatterns();
    updateAdUnitSettings();
}

void GADAdUnitIDSettings::updateAdUnitPatterns() {
    Patterns patterns;
    for (const auto& [format, entries] : GADCachedAdUnitPatternsValue()) {
        // The format gets a list even if none of its entries is valid; an empty list answers
        // lookups like a missing format.
        std::vector<GADAdUnitInheritancePattern>& list = patterns[format];
        for (const Value& entry : entries.asArray() ? *entries.asArray() : Value::Array{}) {
            if (auto pattern = GADAdUnitInheritancePattern::fromDictionary(entry)) {
                list.push_back(std::move(*pattern));
            } else {
                GADLogErrorEventWithFormat(nullptr, "Invalid ad unit inheritance pattern. %@", entry);
            }
        }
    }
    // `mutable` lets the block move the map out of its capture; without it the captured map would
    // be const and the assignment would copy it.
    lockQueue_->async([this, patterns = std::move(patterns)]() mutable { adUnitPatterns_ = std::move(patterns); });
}

void GADAdUnitIDSettings::updateAdUnitSettings() {
    Settings settings;
    for (const Value& element : GADCLDCachedAdUnitIDSettings()) {
        const Value::Dictionary* dictionary = element.asDictionary();
        if (!dictionary) {
            GADLogErrorEventWithFormat(nullptr, "Invalid CLD settings object. Object: %@", element);
            continue;
        }
        const Value* adUnitID = element.find("ad_unit_id");
        const Value* format = element.find("format");
        // Elements lacking a text for either key are skipped without an event, since there is no
        // pair to file them under.
        if (!adUnitID || !adUnitID->isString() || !format || !format->isString()) continue;
        auto& formats = settings[*adUnitID->asString()];
        // The first entry for a pair wins: two "banner" entries for unit "A" leave the earlier
        // dictionary in place.
        if (formats.count(*format->asString())) {
            GADLogErrorEventWithFormat(
                nullptr, "Multiple CLD settings found for the same ad unit / ad type pair. Ad unit ID: %@, Ad Type: %@",
                *adUnitID->asString(), *format->asString());
            continue;
        }
        formats[*format->asString()] = *dictionary;
    }
    lockQueue_->async([this, settings = std::move(settings)]() mutable { adUnitIDSettings_ = std::move(settings); });
}

std::optional<std::string> GADAdUnitIDSettings::nearestAncestorOfAdUnitID(const std::string& adUnitID,
                                                                          const std::string& adType) {
    std::optional<std::string> ancestor;
    lockQueue_->sync([&] {
        auto patterns = adUnitPatterns_.find(adType);
        if (patterns == adUnitPatterns_.end()) return;
        for (const GADAdUnitInheritancePattern& pattern : patterns->second) {
            // List order decides between overlapping patterns, so the scan stops at the first
            // match. The `return` below leaves the block, not the method.
            if (pattern.isAncestorOfAdUnitID(adUnitID)) {
                ancestor = pattern.adUnitID();
                return;
            }
        }
    });
    return ancestor;
}

std::optional<Value::Dictionary> GADAdUnitIDSettings::settingsForAdUnitID(const std::string& adUnitID,
                                                                          const std::string& adType) {
    // This must stay outside the block below: it makes its own synchronous call to the same serial
    // queue, and nesting the two would deadlock.
    const std::optional<std::string> ancestor = nearestAncestorOfAdUnitID(adUnitID, adType);
    std::optional<Value::Dictionary> found;
    lockQueue_->sync([&] {
        auto settingsOf = [&](const std::string& unit) -> std::optional<Value::Dictionary> {
            auto formats = adUnitIDSettings_.find(unit);
            if (formats == adUnitIDSettings_.end()) return std::nullopt;
            auto settings = formats->second.find(adType);
            if (settings == formats->second.end()) return std::nullopt;
            return settings->second;
        };
        found = settingsOf(adUnitID);
        // If "x/1" has no "banner" settings and its ancestor is "x", the "banner" settings of "x"
        // are returned. The two dictionaries are never merged.
        if (!found && ancestor) found = settingsOf(*ancestor);
    });
    return found;
}
