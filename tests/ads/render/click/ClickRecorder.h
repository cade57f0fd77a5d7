#pragma once
// Records the notifications of one name that an ad posts on the SDK's bus.

#include <memory>
#include <string>
#include <vector>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/ui/kit/UIApplication.h"

namespace clicktest {

class NotificationRecorder {
public:
    NotificationRecorder(const std::string& name, const std::shared_ptr<platform::Object>& object) {
        observers_.addObserverForName(name, object, nullptr,
                                      [this](const GADNotification& n) { userInfos.push_back(n.userInfo); });
    }
    size_t count() const { return userInfos.size(); }
    // The value under the key of the recorded notice, without the bus's own "timestamp".
    platform::Value::Dictionary withoutTimestamp(size_t index) const {
        auto info = userInfos.at(index);
        info.erase(kGADTimestampKey);
        return info;
    }
    std::vector<platform::Value::Dictionary> userInfos;

private:
    GADObserverCollection observers_;
};

// The URLs handed to the system so far, in order.
inline std::vector<std::string> openedURLs() {
    std::vector<std::string> urls;
    for (const auto& request : platform::UIApplication::sharedApplication()->openedURLs()) urls.push_back(request.url);
    return urls;
}

}  // namespace clicktest
