#pragma once
// The signal source "fwd": the values that the application or a consent tool keeps in the
// standard user defaults under the keys the setting "gads:fwd_ud" lists, sent as "fwd_info".
// The forwarded dictionary is rebuilt lazily, at the first request after a change of user
// defaults or settings. Its flag and dictionary are touched on the main queue only.

#include <atomic>
#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/request/signals/GADSignalSource.h"
#include "platform/foundation/Value.h"

class GADForwardedSignalSource : public GADSignalSource,
                                 public std::enable_shared_from_this<GADForwardedSignalSource> {
public:
    static const std::shared_ptr<GADForwardedSignalSource>& sharedInstance();
    // A source of its own, observing from now on.
    static std::shared_ptr<GADForwardedSignalSource> make();

    // The main queue and a block answering {"fwd_info": the forwarded dictionary}.
    bool getSignalUpdateQueue(std::shared_ptr<platform::DispatchQueue>& queue,
                              GADSignalCreationBlock& signalCreationBlock) override;

private:
    GADForwardedSignalSource() = default;
    void observe();
    std::shared_ptr<const GADSignal> signal();

    platform::Value::Dictionary forwardedSignals_;
    GADObserverCollection observers_;
    std::atomic<bool> signalsNeedUpdate_{true};
};
