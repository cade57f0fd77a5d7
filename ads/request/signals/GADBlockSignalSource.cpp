/*
 * Stores a queue and a creation block and hands both to whoever collects the signal, without
 * running the block itself.
 */
#include "ads/request/signals/GADBlockSignalSource.h"

#include "platform/core/DispatchQueue.h"

std::shared_ptr<GADBlockSignalSource> GADBlockSignalSource::make(std::shared_ptr<platform::DispatchQueue> queue,
                                                                 GADSignalCreationBlock signalBlock) {
    return std::make_shared<GADBlockSignalSource>(std::move(queue), std::move(signalBlock));
}

GADBlockSignalSource::GADBlockSignalSource(std::shared_ptr<platform::DispatchQueue> queue,
                                           GADSignalCreationBlock signalBlock)
    : queue_(std::move(queue)), signalBlock_(std::move(signalBlock)) {}

// Copies both members rather than moving them, so the source can be asked again. A null queue is
// passed on as it is, for the caller to interpret.
bool GADBlockSignalSource::getSignalUpdateQueue(std::shared_ptr<platform::DispatchQueue>& queue,
                                                GADSignalCreationBlock& signalCreationBlock) {
    queue = queue_;
    signalCreationBlock = signalBlock_;
    return true;
}
