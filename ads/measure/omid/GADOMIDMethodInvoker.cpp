/*
 * Runs a block at once when the caller already stands on the right thread, and otherwise hands it
 * to a dispatch queue.
 */
#include "ads/measure/omid/GADOMIDMethodInvoker.h"

void GADOMIDMethodInvoker::performAsync(Block block) {
    if (platform::DispatchQueue::isMainThread()) {
        block();
        return;
    }
    platform::DispatchQueue::main()->async(std::move(block));
}

void GADOMIDMethodInvoker::performOnMain(const Block& block) {
    if (platform::DispatchQueue::isMainThread()) {
        block();
        return;
    }
    // Reached only off the main thread: waiting synchronously on the main queue from the main
    // thread would deadlock, hence the direct call above.
    platform::DispatchQueue::main()->sync(block);
}

void GADOMIDMethodInvoker::performOnQueue(const std::shared_ptr<platform::DispatchQueue>& queue, Block block) {
    if (!queue) return;
    if (queue == platform::DispatchQueue::main() && platform::DispatchQueue::isMainThread()) {
        block();
        return;
    }
    queue->async(std::move(block));
}

void GADOMIDMethodInvoker::performOnQueue(const std::shared_ptr<platform::DispatchQueue>& queue, double seconds,
                                          Block block) {
    if (!queue) return;
    queue->after(seconds, std::move(block));
}
