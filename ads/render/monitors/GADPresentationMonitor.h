#pragma once
// Tells the creative it is shown ("onshow") when its presenter has presented, and hidden
// ("onhide") when the presenter starts to leave. Runs on the posting thread.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"

class GADJavascriptEvaluating;

class GADPresentationMonitor {
public:
    // `presenter` is the object of the presenter notices.
    static std::shared_ptr<GADPresentationMonitor> make(const std::shared_ptr<GADJavascriptEvaluating>& JSContext,
                                                        const std::shared_ptr<platform::Object>& presenter);

private:
    GADPresentationMonitor() = default;
    void dispatch(const char* event);

    GADObserverCollection observers_;
    std::weak_ptr<GADJavascriptEvaluating> JSContext_;
};
