#pragma once
// Runs callbacks when a watched object is destroyed. One monitor is attached to each watched
// object as an associated value; its destructor runs every callback, in order of addition, on
// the thread that drops the last reference (as a rule the one that released the object). An
// addition still queued keeps the monitor alive until it has run, so no callback is lost.

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Object.h"

class GADDeallocationMonitor : public std::enable_shared_from_this<GADDeallocationMonitor> {
public:
    // Attaches a new monitor to the object (with the callback, when given).
    static std::shared_ptr<GADDeallocationMonitor> attach(platform::Object& object, std::function<void()> completion);
    ~GADDeallocationMonitor();

    // Appends the callback asynchronously on the monitor's queue; a null callback is ignored.
    void addCompletionHandler(std::function<void()> completion);

    static const void* associationKey();

private:
    GADDeallocationMonitor();
    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::vector<std::function<void()>> completionBlocks_;
};

// Runs the callback when the object is destroyed; a null callback does nothing.
void GADAddDeallocationHandler(platform::Object& object, std::function<void()> completion);
