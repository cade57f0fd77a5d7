#pragma once
// Publishes each container's view state to the sessions for which something changed: the text
// differs from the last one sent for that container, or the session was last published in
// another container. Serialising runs on the publisher's queue, which then waits for the main
// thread's part, so publications reach the sessions in walk order.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "ads/measure/omid/GADOMIDObjectKey.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class GADOMIDAdSessionRegistry;

inline constexpr const char* kGADOMIDStatePublisherQueueLabel = "com.iab.omidStatePublisher.serial.queue";

class GADOMIDStatePublisher : public std::enable_shared_from_this<GADOMIDStatePublisher> {
public:
    GADOMIDStatePublisher(std::shared_ptr<GADOMIDAdSessionRegistry> registry,
                          std::shared_ptr<platform::DispatchQueue> queue);

    // From the main thread, with the walk's time.
    void publishState(platform::Value state, std::set<std::string> adSessionIds, platform::TimeInterval timestamp,
                      std::shared_ptr<platform::Object> container);
    // Forgets the last published text of every container (the session-to-container record stays).
    void cleanupCaches();
    void cleanupCacheForContainer(const std::shared_ptr<platform::Object>& container);

private:
    using ContainerKey = GADOMIDObjectKey<platform::Object>;
    void publishOnMainThread(const std::string& text, const std::set<std::string>& adSessionIds,
                             platform::TimeInterval timestamp, const std::shared_ptr<platform::Object>& container);

    std::shared_ptr<GADOMIDAdSessionRegistry> registry_;
    std::shared_ptr<platform::DispatchQueue> queue_;
    std::map<ContainerKey, std::string> adStateCache_;
    std::map<std::string, std::weak_ptr<platform::Object>> adContainerCache_;
};
