#pragma once
// Records the notifications of one name that an ad posts on the SDK's bus.

#include <memory>
#include <string>
#include <vector>

#include "ads/core/events/GADErrorObject.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIApplication.h"

namespace clicktest {

class NotificationRecorder {
public:
    NotificationRecorder(const std::string& name, const std::shared_ptr<platform::Object>& object) {
        observers_.addObserverForName(name, object, nullptr,
                                      [this](const GADNotification& n) {
                                          userInfos.push_back(n.userInfo);
                                          errors.push_back(n.userInfoObject<GADErrorObject>("error"));
                                      });
    }
    size_t count() const { return userInfos.size(); }
    // The value under the key of the recorded notice, without the bus's own "timestamp".
    platform::Value::Dictionary withoutTimestamp(size_t index) const {
        auto info = userInfos.at(index);
        info.erase(kGADTimestampKey);
        return info;
    }
    std::vector<platform::Value::Dictionary> userInfos;
    // The error each recorded notice carried, null where it carried none.
    std::vector<std::shared_ptr<GADErrorObject>> errors;

private:
    GADObserverCollection observers_;
};

// The creative's page: keeps the function calls and SDK events it gets.
class RecordingPage : public platform::Object, public GADJavascriptEvaluating {
public:
    void evaluateScript(const std::string&, GADScriptCompletion = nullptr) override {}
    void asyncEvaluateFunction(const std::string& name,
                               const std::optional<platform::Value::Dictionary>& parameters) override {
        calls.push_back({name, parameters.value_or(platform::Value::Dictionary{})});
    }
    void dispatchSDKEvent(const std::string& name, const std::optional<platform::Value::Dictionary>&) override {
        events.push_back(name);
    }
    std::vector<std::pair<std::string, platform::Value::Dictionary>> calls;
    std::vector<std::string> events;
};

// A 320 by 50 ad view at the top of the window's root view.
inline std::shared_ptr<platform::UIView> addAdView(const std::shared_ptr<platform::UIWindow>& window) {
    auto adView = platform::UIView::make();
    adView->setFrame(platform::CGRect{{0, 0}, {320, 50}});
    window->rootViewController()->view()->addSubview(adView);
    return adView;
}

// The URLs handed to the system so far, in order.
inline std::vector<std::string> openedURLs() {
    std::vector<std::string> urls;
    for (const auto& request : platform::UIApplication::sharedApplication()->openedURLs()) urls.push_back(request.url);
    return urls;
}

}  // namespace clicktest
