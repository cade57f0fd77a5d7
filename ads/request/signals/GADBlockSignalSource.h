#pragma once
// A signal source made of a queue and a creation block, handed out unchanged. Every call of the
// block may build a new signal.

#include <memory>

#include "ads/request/signals/GADSignalSource.h"

class GADBlockSignalSource : public GADSignalSource {
public:
    // `queue` null: the main queue in time slices.
    static std::shared_ptr<GADBlockSignalSource> make(std::shared_ptr<platform::DispatchQueue> queue,
                                                      GADSignalCreationBlock signalBlock);
    GADBlockSignalSource(std::shared_ptr<platform::DispatchQueue> queue, GADSignalCreationBlock signalBlock);

    bool getSignalUpdateQueue(std::shared_ptr<platform::DispatchQueue>& queue,
                              GADSignalCreationBlock& signalCreationBlock) override;

private:
    std::shared_ptr<platform::DispatchQueue> queue_;
    GADSignalCreationBlock signalBlock_;
};
