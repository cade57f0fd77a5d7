#pragma once
// The one road by which the SDK takes over the screen and gives it back. Everything that covers
// the application (the full-screen ad controller, the in-app browser, a resized creative) is a
// GADPresenting and is shown and dismissed through the functions of GADPresenterFunctions.h,
// which announce each step on the bus. A presenter is also a platform::Object, since it is the
// object of those announcements.
// Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "ads/core/events/GADEventContext.h"
#include "platform/foundation/Error.h"

namespace platform {
class Object;
class UIViewController;
class UIWindowScene;
}  // namespace platform

class GADPresenting : public GADEventContextSource {
public:
    virtual bool canPresentFromViewController(const std::shared_ptr<platform::UIViewController>& viewController,
                                              platform::Error* error) = 0;
    virtual bool shouldDismissOnApplicationEnteringForeground() = 0;
    virtual void presentFromViewController(const std::shared_ptr<platform::UIViewController>& viewController,
                                           std::function<void()> completion) = 0;
    virtual void relinquishScreenWithCompletion(std::function<void()> completion) = 0;
    virtual std::shared_ptr<platform::UIWindowScene> windowScene() = 0;
};

// What the full-screen engine asks to present a loaded ad: the first-party presenter or a
// mediation renderer.
class GADAdPresenting {
public:
    virtual ~GADAdPresenting() = default;
    virtual bool canPresentFromViewController(const std::shared_ptr<platform::UIViewController>& viewController,
                                              platform::Error* error) = 0;
    virtual void present() = 0;
};

class GADPresenterSource {
public:
    virtual ~GADPresenterSource() = default;
    virtual std::vector<std::shared_ptr<GADPresenting>> activePresenters() = 0;
};

// The presenter as the object of its announcements; null when it is not a platform::Object.
std::shared_ptr<platform::Object> GADPresenterObject(const std::shared_ptr<GADPresenting>& presenter);
