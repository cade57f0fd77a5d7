/*
 * Lets a view stack entry watch one presenter: the observer collection is created at the first
 * registration, its presence then marks the entry as taken, and it lives as long as the entry
 * does.
 */
#include "ads/measure/verification/GADAdVerificationMonitoredView.h"

#include "ads/core/logging/GADEventLog.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"

void GADAdVerificationMonitoredView::addObserverForMonitoredViewDismissal(
    const std::shared_ptr<platform::Object>& presenter, std::function<void()> dismissalBlock) {
    if (observers_) {
        GADLogErrorEvent(nullptr, "Observer must be added only once.");
        return;
    }
    observers_ = std::make_unique<GADObserverCollection>();
    observers_->addObserverForName(kGADPresenterDismissDidNotification, presenter, nullptr,
                                   [block = std::move(dismissalBlock)](const GADNotification&) {
                                       // Calling an empty std::function would throw.
                                       if (block) block();
                                   });
}
