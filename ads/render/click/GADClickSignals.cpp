/*
 * Holds one process-wide decorator behind a mutex and runs click URLs through it.
 */
#include "ads/render/click/GADClickSignals.h"

#include <mutex>

namespace {

std::mutex& decoratorLock() {
    static std::mutex lock;
    return lock;
}

GADClickSignalsDecorator& installedDecorator() {
    static GADClickSignalsDecorator decorator;
    return decorator;
}

}  // namespace

void GADSetClickSignalsDecorator(GADClickSignalsDecorator decorator) {
    std::lock_guard<std::mutex> guard(decoratorLock());
    installedDecorator() = std::move(decorator);
}

platform::URL GADURLWithClickSignals(const platform::URL& url, const std::shared_ptr<platform::UIView>& view,
                                     const std::shared_ptr<GADAdContent>& ad) {
    GADClickSignalsDecorator decorator;
    {
        std::lock_guard<std::mutex> guard(decoratorLock());
        decorator = installedDecorator();
    }
    // Runs on the local copy with the lock released, so a slow decorator does not hold up other
    // callers and may call the setter itself.
    return decorator ? decorator(url, view, ad) : url;
}
