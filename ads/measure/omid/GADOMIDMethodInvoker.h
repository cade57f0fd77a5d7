#pragma once
// How the library hops between threads: main-thread work runs at once when already there, and
// otherwise goes to the main queue, with or without waiting.

#include <functional>
#include <memory>

#include "platform/core/DispatchQueue.h"

class GADOMIDMethodInvoker {
public:
    using Block = std::function<void()>;

    // At once on the main thread, else asynchronously on the main queue. Callers that act on an
    // object capture it weakly and skip the work when it is gone.
    static void performAsync(Block block);
    // At once on the main thread, else synchronously on the main queue: the caller waits.
    static void performOnMain(const Block& block);
    // At once when the queue is the main queue and the caller is on the main thread, else
    // asynchronously on the queue; nothing for a null queue.
    static void performOnQueue(const std::shared_ptr<platform::DispatchQueue>& queue, Block block);
    // After `seconds` (on Clock) on the queue; nothing for a null queue.
    static void performOnQueue(const std::shared_ptr<platform::DispatchQueue>& queue, double seconds, Block block);
};
