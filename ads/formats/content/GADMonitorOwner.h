#pragma once
// What keeps an ad's monitors alive: monitors are plain objects that observe the bus for one ad
// and live exactly as long as their owner.

#include <memory>

class GADMonitorOwner {
public:
    virtual ~GADMonitorOwner() = default;
    // Keeps a non-null monitor for the owner's life; null is ignored.
    virtual void addMonitor(std::shared_ptr<void> monitor) = 0;
};
