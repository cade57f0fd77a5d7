#pragma once
// The public-API calls the SDK reports ("-[Class selector]" texts), which go out only while the
// event logger is on: the recorder switches it on, with every call sampled, for its own life.

#include <mutex>
#include <set>
#include <string>

#include "AdsTestEnvironment.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADEventLogger.h"
#include "ads/core/settings/GADSettings.h"

namespace adstest {

class PublicAPICalls {
public:
    PublicAPICalls() {
        observers_.addObserverForName(kGADPublicAPICallNotification, GADObserverCollection::allObjects(), nullptr,
                                      [this](const GADNotification& n) {
                                          auto found = n.userInfo.find("description");
                                          if (found == n.userInfo.end() || !found->second.isString()) return;
                                          std::lock_guard guard(lock_);
                                          texts_.insert(*found->second.asString());
                                      });
        setLogging("2", "1");
    }
    ~PublicAPICalls() { setLogging("-1", "0"); }

    bool loggerEnabled() const { return GADEventLogger::sharedInstance()->enabled(); }
    // Waits (bounded) until the text has been reported.
    bool waitFor(const std::string& text) {
        return waitUntil([&] {
            std::lock_guard guard(lock_);
            return texts_.count(text) > 0;
        });
    }

private:
    static void setLogging(const char* probability, const char* ratio) {
        GADSettings::sharedInstance()->addEntriesFromDictionary(
            {{"logger_reporting_probability", platform::Value(probability)}, {"api_logging_ratio", platform::Value(ratio)}});
        GADSettings::sharedInstance()->flush();
        GADEventLogger::sharedInstance()->updateLoggingState();
    }

    GADObserverCollection observers_;
    std::mutex lock_;
    std::set<std::string> texts_;
};

}  // namespace adstest
