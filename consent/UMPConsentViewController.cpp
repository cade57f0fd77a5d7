/*
 * Fixes the presentation styles at construction, before the controller can be presented, and
 * attaches the consent view once its own view has loaded; that consent view must not be null.
 */
#include "consent/UMPConsentViewController.h"

#include "platform/ui/kit/UIView.h"

UMPConsentViewController::UMPConsentViewController(std::shared_ptr<platform::UIView> consentView)
    : consentView_(std::move(consentView)) {
    setModalTransitionStyle(platform::UIModalTransitionStyle::CrossDissolve);
    setModalPresentationStyle(platform::UIModalPresentationStyle::OverFullScreen);
}

void UMPConsentViewController::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(platform::UIColor::clear());
    root->setOpaque(false);
    consentView_->setFrame(root->bounds());
    root->addSubview(consentView_);
}
