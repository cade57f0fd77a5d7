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
#include <string>
#include <typeinfo>
#include <vector>

#include "ads/core/events/GADEventContext.h"
#include "platform/foundation/Object.h"

class GADRootViewControllerProvider;

// An object that keeps monitors for its own life.
class GADMonitorOwner {
public:
    virtual ~GADMonitorOwner() = default;
    // A null monitor is ignored. The owner learns the monitor's class with it.
    template <typename Monitor>
    void addMonitor(std::shared_ptr<Monitor> monitor) {
        if (monitor) keepMonitor(std::move(monitor), typeid(Monitor));
    }

protected:
    virtual void keepMonitor(std::shared_ptr<void> monitor, const std::type_info& kind) = 0;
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

    void nilOutMonitors();
    size_t monitorCount() const { return monitors_ ? monitors_->size() : 0; }
    // The class names of the monitors kept, in the order they were added.
    std::vector<std::string> monitorKinds() const;

    virtual void startDelayPageClose();
    virtual void endDelayPageClose();

    // -1 here; each kind of ad answers its own format number.
    virtual long adFormat() const { return -1; }

protected:
    void keepMonitor(std::shared_ptr<void> monitor, const std::type_info& kind) override;

private:
    struct KeptMonitor {
        std::shared_ptr<void> monitor;
        const std::type_info* kind;
    };
    using Monitors = std::vector<KeptMonitor>;

    std::shared_ptr<GADEventContext> context_;
    std::shared_ptr<Monitors> monitors_;
    std::shared_ptr<Monitors> monitorsCopy_;
    std::shared_ptr<GADRootViewControllerProvider> rootViewControllerProvider_;
};
