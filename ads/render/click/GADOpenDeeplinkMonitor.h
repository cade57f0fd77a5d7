#pragma once
// Clicks that should land in another application: a deep link answered back to the creative
// ("open.deep_link"), a deeplink+ navigation choosing between a primary and a fallback URL and
// pinging the matching tracking URLs, and a universal link handed to the hosting application
// itself ("open.in_app_universal_link"). deeplink+ and universal links are not gated by the
// auto-click check: the creative asks for them from its own click handling.
// Main thread only; the observers hold the monitor weakly.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"

class GADAdContent;
class GADClickProtection;
class GADJavascriptEvaluating;
namespace platform {
class UIView;
}

class GADOpenDeeplinkMonitor : public std::enable_shared_from_this<GADOpenDeeplinkMonitor> {
public:
    // The message source is the object of the actions and answers the creative.
    template <typename Source>
    static std::shared_ptr<GADOpenDeeplinkMonitor> make(const std::shared_ptr<GADAdContent>& ad,
                                                        const std::shared_ptr<platform::UIView>& view,
                                                        const std::shared_ptr<Source>& messageSource,
                                                        std::shared_ptr<GADClickProtection> clickProtection,
                                                        bool shouldCallNativeClickDelegate) {
        return make(ad, view, std::static_pointer_cast<platform::Object>(messageSource),
                    std::static_pointer_cast<GADJavascriptEvaluating>(messageSource), std::move(clickProtection),
                    shouldCallNativeClickDelegate);
    }
    static std::shared_ptr<GADOpenDeeplinkMonitor> make(const std::shared_ptr<GADAdContent>& ad,
                                                        const std::shared_ptr<platform::UIView>& view,
                                                        const std::shared_ptr<platform::Object>& messageSource,
                                                        const std::shared_ptr<GADJavascriptEvaluating>& evaluator,
                                                        std::shared_ptr<GADClickProtection> clickProtection,
                                                        bool shouldCallNativeClickDelegate);

    platform::Value::Dictionary actionParametersWithNotification(const GADNotification& notification) const;

private:
    GADOpenDeeplinkMonitor() = default;
    void handleOpenDeeplinkAction(const GADNotification& notification);
    void handleDeeplinkPlusAction(const GADNotification& notification);
    void handleOpenInAppUniversalLinkAction(const GADNotification& notification);
    void answer(const char* function, const platform::Value::Dictionary& parameters) const;

    GADObserverCollection observers_;
    std::weak_ptr<GADAdContent> ad_;
    std::shared_ptr<GADClickProtection> clickProtection_;
    std::weak_ptr<platform::Object> messageSource_;
    std::weak_ptr<GADJavascriptEvaluating> evaluator_;
    std::weak_ptr<platform::UIView> view_;
    bool shouldCallNativeClickDelegate_ = false;
};
