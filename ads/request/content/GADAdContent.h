#pragma once
// The base of every loaded ad: it carries the ad's event context, keeps the monitors attached to
// the ad for the ad's whole life and owns the provider of the view controller to present from.
//
// Monitors (views, observers, timers) are always destroyed on the main thread, whichever thread
// releases the ad last. The monitor array has no lock: monitors are added during the ad's set-up
// on one thread, and the array is only handed to the main thread at destruction.

#include <memory>
#include <vector>

#include "ads/core/events/GADEventContext.h"
#include "platform/foundation/Object.h"

class GADRootViewControllerProvider;

// Adopted by objects that keep monitors alive for their own life.
class GADMonitorOwner {
public:
    virtual ~GADMonitorOwner() = default;
    virtual void addMonitor(std::shared_ptr<void> monitor) = 0;
};

class GADAdContent : public platform::Object, public GADEventContextSource, public GADMonitorOwner {
public:
    using Monitors = std::vector<std::shared_ptr<void>>;

    // A new root view controller provider.
    explicit GADAdContent(std::shared_ptr<GADEventContext> context);
    GADAdContent(std::shared_ptr<GADEventContext> context,
                 std::shared_ptr<GADRootViewControllerProvider> rootViewControllerProvider);
    ~GADAdContent() override;

    std::shared_ptr<GADEventContext> context() const override { return context_; }
    const std::shared_ptr<GADRootViewControllerProvider>& rootViewControllerProvider() const {
        return rootViewControllerProvider_;
    }

    // A null monitor is ignored; monitors are never removed one by one.
    void addMonitor(std::shared_ptr<void> monitor) override;
    size_t monitorCount() const { return monitors_ ? monitors_->size() : 0; }
    // Releases the ad's references to every monitor.
    void nilOutMonitors();
    // Keeps the current monitors alive across nilOutMonitors until endDelayPageClose.
    void startDelayPageClose();
    void endDelayPageClose();

    // -1 here; each kind of ad answers its own format.
    virtual int adFormat() const { return -1; }

private:
    std::shared_ptr<GADEventContext> context_;
    std::shared_ptr<Monitors> monitors_;
    std::shared_ptr<Monitors> monitorsCopy_;
    std::shared_ptr<GADRootViewControllerProvider> rootViewControllerProvider_;
};
