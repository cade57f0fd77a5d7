#pragma once
// The base of every loaded ad: it carries the ad's event context, keeps the monitors attached to
// it for its whole life and owns the provider through which it finds a view controller to present
// from. Ads are the object of every per-ad notification on the SDK's bus.
//
// Contract:
//  - Monitors are only added, never removed one by one; nilOutMonitors drops them all.
//  - While a page close is delayed, a second reference keeps the monitors alive through
//    nilOutMonitors, until endDelayPageClose.
//  - Monitors are always released on the main thread, whichever thread releases the ad last.

#include <memory>
#include <vector>

#include "ads/core/events/GADEventContext.h"
#include "platform/foundation/Object.h"

class GADRootViewControllerProvider;

// An object that keeps monitors for its own life.
class GADMonitorOwner {
public:
    virtual ~GADMonitorOwner() = default;
    // A null monitor is ignored.
    virtual void addMonitor(std::shared_ptr<void> monitor) = 0;
};

class GADAdContent : public platform::Object, public GADEventContextSource, public GADMonitorOwner {
public:
    explicit GADAdContent(std::shared_ptr<GADEventContext> context);
    GADAdContent(std::shared_ptr<GADEventContext> context,
                 std::shared_ptr<GADRootViewControllerProvider> rootViewControllerProvider);
    ~GADAdContent() override;

    std::shared_ptr<GADEventContext> context() const override { return context_; }
    const std::shared_ptr<GADRootViewControllerProvider>& rootViewControllerProvider() const {
        return rootViewControllerProvider_;
    }

    void addMonitor(std::shared_ptr<void> monitor) override;
    void nilOutMonitors();
    size_t monitorCount() const { return monitors_ ? monitors_->size() : 0; }

    virtual void startDelayPageClose();
    virtual void endDelayPageClose();

    // -1 here; each kind of ad answers its own format number.
    virtual long adFormat() const { return -1; }

private:
    using Monitors = std::vector<std::shared_ptr<void>>;

    std::shared_ptr<GADEventContext> context_;
    std::shared_ptr<Monitors> monitors_;
    std::shared_ptr<Monitors> monitorsCopy_;
    std::shared_ptr<GADRootViewControllerProvider> rootViewControllerProvider_;
};
