/*
 * Stores the server configuration entry by entry as text in the shared GADSQLStorage and gates
 * reads on its age. Storing settings ends by scheduling an expiry check, which reads the creation
 * time and time to live back from the same storage, so both must be among the settings or already
 * stored. The two generic readers first apply the reset, then test validity, then read; the named
 * accessors at the end just fix the key.
 */
#include "ads/core/storage/GADCLDCache.h"

#include <atomic>
#include <mutex>

#include "ads/core/app/GADApplication.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/core/util/GADJSON.h"
#include "platform/core/Clock.h"

namespace {

// The clock counts from 1970: 11323 days lie between the two epochs, and 11323 * 86400 =
// 978307200.
constexpr double kSecondsFrom1970To2001 = 978307200.0;
std::mutex gResetLock;
std::atomic<bool> gDidReset{false};

}  // namespace

double GADCLDCacheCurrentTime() { return platform::Clock::current().now() - kSecondsFrom1970To2001; }

// A creation time or time to live of 0 means no usable cache, and a creation time in the future,
// as after the clock was set back, is refused too. A negative time to live never runs out. With
// creation 1000 and ttl 300 the cache is valid from 1000 up to, but not including, 1300.
bool GADCLDCacheIsValid() {
    const std::shared_ptr<GADSQLStorage>& storage = GADSQLStorage::sharedInstance();
    double creation = storage->doubleForKey(kGADCLDCacheCreationKey);
    double ttl = storage->doubleForKey(kGADCLDCacheTTLKey);
    double now = GADCLDCacheCurrentTime();
    if (creation == 0 || ttl == 0 || now < creation) return false;
    return ttl < 0 || now < creation + ttl;
}

void GADCLDCacheStoreSettings(const platform::Value::Dictionary& settings) {
    const std::shared_ptr<GADSQLStorage>& storage = GADSQLStorage::sharedInstance();
    for (const auto& [key, value] : settings) {
        std::optional<std::string> text;
        if (const std::string* s = value.asString()) {
            text = *s;
        } else if (value.isNumber()) {
            text = value.stringValue();
        } else {
            text = GADJSONStringFromObject(value);
        }
        // An entry that gives no text is skipped, so a value stored earlier under that key stays.
        if (text) storage->setString(*text, key);
    }
    GADCLDCacheScheduleExpiry();
}

void GADCLDCacheScheduleExpiry() {
    const std::shared_ptr<GADSQLStorage>& storage = GADSQLStorage::sharedInstance();
    double creation = storage->doubleForKey(kGADCLDCacheCreationKey);
    double ttl = storage->doubleForKey(kGADCLDCacheTTLKey);
    // A cache that never runs out or is already invalid needs no timer.
    if (ttl < 0 || !GADCLDCacheIsValid()) return;
    // With creation 1000, ttl 300 and time 1100 the check runs in 200 seconds. The clamp below
    // covers time passing since the validity test.
    double delay = creation + ttl - GADCLDCacheCurrentTime();
    platform::DispatchQueue::main()->after(delay < 0 ? 0 : delay, [] {
        // Newer settings may have been stored while the timer ran; the cache is then still valid
        // and this check stays silent.
        if (!GADCLDCacheIsValid()) {
            GADPostNotification(kGADCLDCacheExpireDidNotification, GADApplication::sharedInstance());
        }
    });
}

// Blanks the five cached entries at most once per process. The flag is set only when a reset is
// called for, so a later call can still do it. The lock makes concurrent callers wait until the
// blank values are queued, ahead of their own reads. Creation time and time to live are left
// alone.
void GADCLDCacheResetIfNeeded() {
    if (!GADApplication::shouldResetPersistentStateWithSettings(*GADSettings::sharedInstance())) return;
    std::lock_guard<std::mutex> lock(gResetLock);
    if (gDidReset.exchange(true)) return;
    const std::shared_ptr<GADSQLStorage>& storage = GADSQLStorage::sharedInstance();
    storage->setArray({}, "adapter_settings");
    storage->setArray({}, "ad_unit_id_settings");
    storage->setArray({}, "signal_adapters");
    storage->setDictionary({}, "ad_unit_patterns");
    storage->setDictionary({}, "initializer_settings");
}

platform::Value::Array GADCLDCacheArrayForKey(const std::string& key) {
    GADCLDCacheResetIfNeeded();
    if (!GADCLDCacheIsValid()) return {};
    return GADSQLStorage::sharedInstance()->arrayForKey(key);
}

platform::Value::Dictionary GADCLDCacheDictionaryForKey(const std::string& key) {
    GADCLDCacheResetIfNeeded();
    if (!GADCLDCacheIsValid()) return {};
    return GADSQLStorage::sharedInstance()->dictionaryForKey(key);
}

platform::Value::Array GADCLDCachedAdUnitIDSettings() { return GADCLDCacheArrayForKey("ad_unit_id_settings"); }
platform::Value::Array GADCLDCachedSignalAdapters() { return GADCLDCacheArrayForKey("signal_adapters"); }
platform::Value::Dictionary GADCLDCachedInitializerSettings() { return GADCLDCacheDictionaryForKey("initializer_settings"); }
platform::Value::Array GADCachedAdapterSettingsValue() { return GADCLDCacheArrayForKey("adapter_settings"); }
platform::Value::Dictionary GADCachedAdUnitPatternsValue() { return GADCLDCacheDictionaryForKey("ad_unit_patterns"); }
