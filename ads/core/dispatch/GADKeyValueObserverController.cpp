/*
 * Ties an observation to a scope; the destructor must cancel explicitly, because the observer
 * holds itself and would outlive the release of this pointer.
 */
#include "ads/core/dispatch/GADKeyValueObserverController.h"

GADKeyValueObserverController::GADKeyValueObserverController(std::shared_ptr<platform::Object> object,
                                                             std::string key, std::function<void()> block)
    : observer_(GADKeyValueObserver::make(std::move(object), std::move(key), std::move(block))) {}

GADKeyValueObserverController::~GADKeyValueObserverController() {
    if (observer_) observer_->invalidateAndCancel();
}
