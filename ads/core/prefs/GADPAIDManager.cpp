/*
 * Keeps two generations of identifier with their creation dates, hands them out until they outlive
 * a lifetime given by the caller, and makes new ones on demand. Both generations share the same
 * helpers, which take the v1 or v2 record. A read first clears an expired identifier, and reads,
 * imports and resets make their changes through update, which saves them through write. Stored
 * pairs are loaded on construction, but nothing is saved until setStorageAllowed(true) is called.
 */
#include "ads/core/prefs/GADPAIDManager.h"

#include "platform/core/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/util/UUID.h"

namespace {

platform::Value::Date now() { return platform::Value::Date{platform::Clock::current().now()}; }

}  // namespace

GADPAIDIdentifier GADPAIDIdentifier::make() { return GADPAIDIdentifier{platform::UUID().UUIDString(), now()}; }

GADPAIDManager& GADPAIDManager::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static auto* instance = new GADPAIDManager();
    return *instance;
}

GADPAIDManager::GADPAIDManager() { load(); }

void GADPAIDManager::load() {
    userDefaults_ = platform::UserDefaults::suite("__gads__");
    for (Generation* generation : {&v1_, &v2_}) {
        generation->held.reset();
        platform::Value identifier = userDefaults_->objectForKey(generation->identifierKey);
        platform::Value timestamp = userDefaults_->objectForKey(generation->timestampKey);
        // Both halves must be present with the right type. Without its date an identifier could
        // not be aged, so half a pair counts as none held.
        if (identifier.isString() && timestamp.isDate()) {
            generation->held = GADPAIDIdentifier{*identifier.asString(), *timestamp.asDate()};
        }
    }
    for (const char* obsolete : {"paid_rdid", "paid_timestamp_rdid", "paid_salt"}) userDefaults_->removeObject(obsolete);
}

void GADPAIDManager::reloadForTesting() {
    storageAllowed_ = false;
    load();
}

void GADPAIDManager::clearExpired(Generation& generation, double ttl) {
    if (!generation.held) return;
    platform::Value::Date current = now();
    // Left alone, a stamp ahead of the clock would stretch the lifetime by the size of the clock
    // change.
    if (generation.held->timestamp.secondsSince1970 > current.secondsSince1970) {
        // The clock was set back: keep the identifier, stamped now.
        update(generation, GADPAIDIdentifier{generation.held->identifier, current});
    } else if (generation.held->timestamp.secondsSince1970 + ttl < current.secondsSince1970) {
        // The limit itself is still valid: stamped at 1000 with a ttl of 100, an identifier is
        // kept at 1100 and dropped at 1101.
        update(generation, std::nullopt);
    }
}

GADPAIDIdentifier GADPAIDManager::withTTL(Generation& generation, double ttl) {
    clearExpired(generation, ttl);
    // Guarantees a held value for the dereference below.
    if (!generation.held) update(generation, GADPAIDIdentifier::make());
    return *generation.held;
}

GADPAIDIdentifier GADPAIDManager::PAIDV1WithTTL(double ttl) { return withTTL(v1_, ttl); }
GADPAIDIdentifier GADPAIDManager::PAIDV2WithTTL(double ttl) { return withTTL(v2_, ttl); }
void GADPAIDManager::clearExpiredPAIDV1WithTTL(double ttl) { clearExpired(v1_, ttl); }
void GADPAIDManager::clearExpiredPAIDV2WithTTL(double ttl) { clearExpired(v2_, ttl); }

void GADPAIDManager::importPAIDDataWithV1Identifier(const std::optional<GADPAIDIdentifier>& identifier) {
    // An identifier already held wins over the imported one.
    if (!v1_.held) update(v1_, identifier);
}

void GADPAIDManager::importPAIDDataWithV2Identifier(const std::optional<GADPAIDIdentifier>& identifier,
                                                    bool v2UserEnabled) {
    if (!v2_.held) update(v2_, identifier);
    if (!v2UserEnabled) setPAIDV2UserEnabled(false);
}

bool GADPAIDManager::PAIDV2UserEnabled() const {
    return userDefaults_->stringForKey("paid_v2_user_enabled").value_or("") != "0";
}

void GADPAIDManager::setPAIDV2UserEnabled(bool enabled) {
    userDefaults_->setObject("paid_v2_user_enabled", platform::Value(enabled ? "1" : "0"));
}

void GADPAIDManager::setStorageAllowed(bool allowed) {
    // There is no early return for a repeated refusal: identifiers made in memory since the last
    // call are dropped as well, so the next read makes new ones.
    if (!allowed) {
        v1_.held.reset();
        v2_.held.reset();
        storageAllowed_ = false;
        write(v1_);
        write(v2_);
        return;
    }
    if (storageAllowed_) return;
    // Set before the writes, which would otherwise remove the keys instead of saving what memory
    // holds.
    storageAllowed_ = true;
    write(v1_);
    write(v2_);
}

void GADPAIDManager::updatePAIDV1(const std::optional<GADPAIDIdentifier>& value) { update(v1_, value); }
void GADPAIDManager::updatePAIDV2(const std::optional<GADPAIDIdentifier>& value) { update(v2_, value); }

void GADPAIDManager::update(Generation& generation, const std::optional<GADPAIDIdentifier>& value) {
    // Equal values, including none for none, cause no write.
    if (value == generation.held) return;
    generation.held = value;
    write(generation);
}

void GADPAIDManager::write(const Generation& generation) {
    if (storageAllowed_ && generation.held) {
        userDefaults_->setObject(generation.identifierKey, platform::Value(generation.held->identifier));
        userDefaults_->setObject(generation.timestampKey, platform::Value(generation.held->timestamp));
    } else {
        userDefaults_->removeObject(generation.identifierKey);
        userDefaults_->removeObject(generation.timestampKey);
    }
}
