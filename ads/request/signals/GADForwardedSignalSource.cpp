/*
 * Answers forwarded user defaults as a signal and rebuilds them only when they are stale. Change
 * notifications merely raise a flag; the reading happens later, when the creation block runs on
 * the main queue. The flag starts raised, so the first signal always builds the dictionary.
 */
#include "ads/request/signals/GADForwardedSignalSource.h"

#include "ads/core/settings/GADSettings.h"
#include "ads/core/settings/GADSettingsReaders.h"
#include "ads/request/signals/GADStaticSignal.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"

const std::shared_ptr<GADForwardedSignalSource>& GADForwardedSignalSource::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* instance = new std::shared_ptr<GADForwardedSignalSource>(make());
    return *instance;
}

std::shared_ptr<GADForwardedSignalSource> GADForwardedSignalSource::make() {
    auto source = std::shared_ptr<GADForwardedSignalSource>(new GADForwardedSignalSource());
    source->observe();
    return source;
}

void GADForwardedSignalSource::observe() {
    std::weak_ptr<GADForwardedSignalSource> weakSelf = weak_from_this();
    // Marking is cheap, so a burst of changes between two requests costs a single rebuild.
    auto markStale = [weakSelf](const GADNotification&) {
        if (auto self = weakSelf.lock()) self->signalsNeedUpdate_.store(true);
    };
    for (const char* name : {platform::UserDefaults::kDidChangeNotification, kGADSettingsUpdateDidNotification}) {
        observers_.addObserverForName(name, GADObserverCollection::allObjects(), platform::OperationQueue::mainQueue(),
                                      markStale);
    }
}

bool GADForwardedSignalSource::getSignalUpdateQueue(std::shared_ptr<platform::DispatchQueue>& queue,
                                                    GADSignalCreationBlock& signalCreationBlock) {
    queue = platform::DispatchQueue::main();
    std::weak_ptr<GADForwardedSignalSource> weakSelf = weak_from_this();
    signalCreationBlock = [weakSelf]() -> std::shared_ptr<const GADSignal> {
        auto self = weakSelf.lock();
        // The block does not keep the source alive; if the source is gone when it runs, the answer
        // is null.
        return self ? self->signal() : nullptr;
    };
    return true;
}

std::shared_ptr<const GADSignal> GADForwardedSignalSource::signal() {
    // The flag is cleared before the defaults are read, so a change arriving during the rebuild
    // raises it again for the next request. Clearing it afterwards could lose that change.
    if (signalsNeedUpdate_.exchange(false)) forwardedSignals_ = GADForwardedUserDefaults();
    return GADStaticSignal::make({{"fwd_info", platform::Value(forwardedSignals_)}});
}
