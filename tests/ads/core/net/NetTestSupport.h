#pragma once
// Shared pieces of the SDK network tests: one in-process devserver, the settings SDK start
// would set, and a recorder of the URL-transaction notifications on the SDK's bus.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/net/GADURLSessionTransaction.h"
#include "ads/core/settings/GADSettings.h"
#include "devserver/DevServer.h"
#include "tests/devserver/ProcessServer.h"

namespace adstest {

inline constexpr const char* kTestUserAgent = "SonvaleAdsTest/1.0 (net)";

inline devserver::DevServer& server() { return devservertest::processServer(); }

inline platform::URL serverURL(const std::string& path) { return *platform::URL::fromString(server().baseURL() + path); }

inline void setSettings(const platform::Value::Dictionary& values) {
    GADSettings::sharedInstance()->addEntriesFromDictionary(values);
    GADSettings::sharedInstance()->flush();
}

// What SDK start would set before any request.
inline void allowNetworking() {
    setSettings({{"allow_early_networking_before_init", platform::Value("1")},
                 {"session_user_agent", platform::Value(kTestUserAgent)}});
}

// Records "name path" of every URL-transaction notification whose request path starts with
// the given prefix.
class TransactionRecorder {
public:
    explicit TransactionRecorder(std::string pathPrefix) : prefix_(std::move(pathPrefix)) {
        for (const char* name : {kGADURLTransactionRequestWillNotification, kGADURLTransactionResponseHeaderDidNotification,
                                 kGADURLTransactionResponseDataDidNotification, kGADURLTransactionRequestDidNotification}) {
            tokens_.push_back(GADNotificationCenter::sharedInstance()->addObserverForName(
                name, nullptr, nullptr, [this, name](const GADNotification& notification) {
                    auto transaction = std::dynamic_pointer_cast<GADURLSessionTransaction>(notification.object);
                    if (!transaction || !transaction->request().url()) return;
                    const std::string path = transaction->request().url()->path();
                    if (path.rfind(prefix_, 0) != 0) return;
                    std::lock_guard<std::mutex> lock(mutex_);
                    events_.push_back(std::string(name) + " " + path);
                }));
        }
    }
    ~TransactionRecorder() {
        for (auto& token : tokens_) GADNotificationCenter::sharedInstance()->removeEventObserver(token);
    }
    std::vector<std::string> events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    const std::string prefix_;
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<std::shared_ptr<GADObserverToken>> tokens_;
};

}  // namespace adstest
