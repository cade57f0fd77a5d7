#pragma once
// A producer of one signal per request. A source answers one of two operations (each getter
// returns false when the source does not implement it):
//  - a queue and a creation block: the block runs on that queue (on the main queue in time
//    slices when the queue is null) and returns the signal or null;
//  - an asynchronous creation block: called at once with a completion that the source calls
//    once, from any thread, with the signal or null.

#include <functional>
#include <memory>

#include "ads/request/signals/GADSignal.h"

namespace platform {
class DispatchQueue;
}

using GADSignalCreationBlock = std::function<std::shared_ptr<const GADSignal>()>;
using GADSignalCompletion = std::function<void(std::shared_ptr<const GADSignal>)>;
using GADAsynchronousSignalCreationBlock = std::function<void(GADSignalCompletion completion)>;

class GADSignalSource {
public:
    virtual ~GADSignalSource() = default;

    virtual bool getSignalUpdateQueue(std::shared_ptr<platform::DispatchQueue>& /*queue*/,
                                      GADSignalCreationBlock& /*signalCreationBlock*/) {
        return false;
    }
    virtual bool getAsynchronousSignalCreationBlock(GADAsynchronousSignalCreationBlock& /*signalCreationBlock*/) {
        return false;
    }
};
