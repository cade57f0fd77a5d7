#pragma once
// Publishes each container's view state to the sessions for which something changed: the text
// differs from the last one sent for that container, or the session moved to this container.

#include <map>
#include <memory>
#include <string>

#include "platform/core/DispatchQueue.h"

class GADOMIDAdSessionRegistry;

inline constexpr const char* kGADOMIDStatePublisherQueueLabel = "com.iab.omidStatePublisher.serial.queue";

class GADOMIDStatePublisher : public std::enable_shared_from_this<GADOMIDStatePublisher> {
public:
    GADOMIDStatePublisher(std::shared_ptr<GADOMIDAdSessionRegistry> registry,
                          std::shared_ptr<platform::DispatchQueue> queue);

    // Forgets the last published text of every container.
    void cleanupCaches();
    void cleanupCacheForContainer(const void* container);

private:
    std::shared_ptr<GADOMIDAdSessionRegistry> registry_;
    std::shared_ptr<platform::DispatchQueue> queue_;
    std::map<const void*, std::string> adStateCache_;
};
