#pragma once
// The full-screen controller that shows a consent view: presented over full screen with a
// cross-dissolve, its own view clear and not opaque (the application shows through around the
// page), the consent view filling it. Main thread only.

#include <memory>

#include "platform/ui/kit/UIViewController.h"

class UMPConsentViewController : public platform::UIViewController {
public:
    explicit UMPConsentViewController(std::shared_ptr<platform::UIView> consentView);
    void viewDidLoad() override;
    const std::shared_ptr<platform::UIView>& consentView() const { return consentView_; }

private:
    std::shared_ptr<platform::UIView> consentView_;
};
