#pragma once
// Each loaded ad's source of the view controller to present from. It keeps the controller the
// application gave (for example a banner's root view controller) and, without one, derives the
// top controller of the ad view's window. While a full-screen intermission of the registered
// source is in progress, a newly given controller waits for the intermission's end and the
// view-derived controller stays as it was.
// Main thread only.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/foundation/Object.h"

namespace platform {
class UIView;
class UIViewController;
}  // namespace platform

inline constexpr const char* kGADIntermissionBeginWillNotification = "com.zivire.mt.intermission.begin.will";
inline constexpr const char* kGADIntermissionEndDidNotification = "com.zivire.mt.intermission.end.did";

class GADRootViewControllerProvider : public platform::Object {
public:
    static std::shared_ptr<GADRootViewControllerProvider> make();

    // The application's controller while it still exists, else topViewController.
    std::shared_ptr<platform::UIViewController> publisherProvidedViewControllerOrTopViewController();
    std::shared_ptr<platform::UIViewController> topViewController();
    void updateViewController(const std::shared_ptr<platform::UIViewController>& controller);
    void updateView(const std::shared_ptr<platform::UIView>& view);
    void updateIntermissionInProgress(bool inProgress);
    // Follows the intermission notifications of this source only, replacing earlier ones.
    void registerIntermissionMessageSource(const std::shared_ptr<platform::Object>& source);

    bool intermissionInProgress() const { return intermissionInProgress_; }

private:
    GADRootViewControllerProvider() = default;
    void intermissionDidEnd();

    std::unique_ptr<GADObserverCollection> intermissionObservers_;
    bool intermissionInProgress_ = false;
    std::weak_ptr<platform::UIViewController> publisherProvidedViewController_;
    std::weak_ptr<platform::UIViewController> nextPublisherProvidedViewController_;
    std::weak_ptr<platform::UIView> view_;
    std::weak_ptr<platform::UIViewController> lastViewBasedController_;
};
