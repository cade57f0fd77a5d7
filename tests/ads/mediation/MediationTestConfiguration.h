#pragma once
// Puts a never-expiring remote configuration into the configuration cache and announces it, as
// a configuration fetch does.

#include <gtest/gtest.h>

#include "ads/core/app/GADApplication.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/storage/GADCLDCache.h"
#include "ads/request/load/GADRemoteConfigurationSource.h"

namespace mediationtest {

inline void publishConfiguration(const std::string& json) {
    auto parsed = platform::Value::fromJSON(json);
    ASSERT_TRUE(parsed.ok()) << json;
    platform::Value::Dictionary settings = *parsed->asDictionary();
    settings[kGADCLDCacheCreationKey] = platform::Value(GADCLDCacheCurrentTime());
    settings[kGADCLDCacheTTLKey] = platform::Value(-1);
    GADCLDCacheStoreSettings(settings);
    GADNotificationCenter::sharedInstance()->postNotificationName(kGADCLDUpdateDidNotification,
                                                                  GADApplication::sharedInstance());
}

}  // namespace mediationtest
