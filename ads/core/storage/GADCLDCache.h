#pragma once
// The configuration cache: the application-level server configuration kept in the key/value
// storage, each top-level entry under its own key, with its creation time and time to live.
// Readers get cached entries only while the cache is valid, otherwise empty containers. When
// the cache runs out, "com.zivire.cld-cache.expire.did" is posted (object: the application).
// Callable from any thread; the expiry check runs on the main queue.

#include "platform/foundation/Value.h"

inline constexpr const char* kGADCLDCacheExpireDidNotification = "com.zivire.cld-cache.expire.did";
inline constexpr const char* kGADCLDCacheCreationKey = "cld_cache_creation";
inline constexpr const char* kGADCLDCacheTTLKey = "cld_cache_ttl";

// Seconds since 1 January 2001 00:00 UTC (the unit of "cld_cache_creation").
double GADCLDCacheCurrentTime();

void GADCLDCacheStoreSettings(const platform::Value::Dictionary& settings);
bool GADCLDCacheIsValid();
platform::Value::Array GADCLDCacheArrayForKey(const std::string& key);
platform::Value::Dictionary GADCLDCacheDictionaryForKey(const std::string& key);
void GADCLDCacheScheduleExpiry();
void GADCLDCacheResetIfNeeded();

platform::Value::Array GADCLDCachedAdUnitIDSettings();
platform::Value::Array GADCLDCachedSignalAdapters();
platform::Value::Dictionary GADCLDCachedInitializerSettings();
platform::Value::Array GADCachedAdapterSettingsValue();
platform::Value::Dictionary GADCachedAdUnitPatternsValue();
