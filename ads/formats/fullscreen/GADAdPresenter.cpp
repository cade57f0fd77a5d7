/*
 * Checks and starts a full-screen presentation through the presenter given at construction. The ad
 * is held weakly: it must be set with setAd() and still be alive when present() is called, or the
 * call only logs an error.
 */
#include "ads/formats/fullscreen/GADAdPresenter.h"

#include "ads/core/logging/GADEventLog.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/request/load/GADAdContent.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "platform/ui/kit/UIViewController.h"

GADAdPresenter::GADAdPresenter(std::shared_ptr<GADPresenting> presenter) : presenter_(std::move(presenter)) {}

bool GADAdPresenter::canPresentFromViewController(const std::shared_ptr<platform::UIViewController>& viewController,
                                                  platform::Error* error) {
    // Without a presenter the answer is false and error is left untouched.
    return presenter_ && presenter_->canPresentFromViewController(viewController, error);
}

void GADAdPresenter::present() {
    auto ad = ad_.lock();
    if (!ad) {
        GADLogErrorEventWithFormat(nullptr, "Attempting to present from a GADAdPresenter with no ad. Ad presenter : %@",
                                   className());
        return;
    }
    GADPresentWithPresenter(presenter_, ad->rootViewControllerProvider()->publisherProvidedViewControllerOrTopViewController(),
                            ad, nullptr);
}
