#include "ads/measure/omid/GADOMIDStatePublisher.h"

GADOMIDStatePublisher::GADOMIDStatePublisher(std::shared_ptr<GADOMIDAdSessionRegistry> registry,
                                             std::shared_ptr<platform::DispatchQueue> queue)
    : registry_(std::move(registry)), queue_(std::move(queue)) {}

void GADOMIDStatePublisher::cleanupCaches() { adStateCache_.clear(); }

void GADOMIDStatePublisher::cleanupCacheForContainer(const void* container) { adStateCache_.erase(container); }
