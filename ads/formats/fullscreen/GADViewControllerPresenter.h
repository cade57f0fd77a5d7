#pragma once
// The presenter of a plain view controller (a browser, a store sheet). It is attached to its
// controller, so a controller has at most one presenter, and lives as long as the controller.
// Main thread only.

#include <memory>

#include "ads/formats/fullscreen/GADPresenting.h"
#include "platform/foundation/Object.h"

class GADViewControllerPresenter : public platform::Object, public GADPresenting {
public:
    // Null, after an error event, when the controller already has a presenter.
    static std::shared_ptr<GADViewControllerPresenter> make(
        const std::shared_ptr<platform::UIViewController>& viewController, std::shared_ptr<GADEventContext> context);

    std::shared_ptr<GADEventContext> context() const override { return context_; }
    std::shared_ptr<platform::UIViewController> viewController() const { return viewController_.lock(); }

    bool canPresentFromViewController(const std::shared_ptr<platform::UIViewController>& viewController,
                                      platform::Error* error) override;
    bool shouldDismissOnApplicationEnteringForeground() override { return false; }
    void presentFromViewController(const std::shared_ptr<platform::UIViewController>& viewController,
                                   std::function<void()> completion) override;
    void relinquishScreenWithCompletion(std::function<void()> completion) override;
    std::shared_ptr<platform::UIWindowScene> windowScene() override;

    GADViewControllerPresenter(std::weak_ptr<platform::UIViewController> viewController,
                               std::shared_ptr<GADEventContext> context);

private:
    std::weak_ptr<platform::UIViewController> viewController_;
    std::shared_ptr<GADEventContext> context_;
};

std::shared_ptr<GADViewControllerPresenter> GADPresenterForViewController(
    const std::shared_ptr<platform::UIViewController>& viewController);
