/*
 * Keeps an ad's monitors together with the type each was registered under, and releases them on
 * the main thread when the ad is destroyed. The list is shared by pointer, so startDelayPageClose
 * can hold on to it while nilOutMonitors starts a new one.
 */
#include "ads/request/load/GADAdContent.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"

GADAdContent::GADAdContent(std::shared_ptr<GADEventContext> context)
    : GADAdContent(std::move(context), GADRootViewControllerProvider::make()) {}

GADAdContent::GADAdContent(std::shared_ptr<GADEventContext> context,
                           std::shared_ptr<GADRootViewControllerProvider> rootViewControllerProvider)
    : context_(std::move(context)),
      monitors_(std::make_shared<Monitors>()),
      rootViewControllerProvider_(std::move(rootViewControllerProvider)) {}

GADAdContent::~GADAdContent() {
    // Monitors own views, observers and timers: they end on the main thread.
    std::shared_ptr<Monitors> monitors = std::move(monitors_);
    std::shared_ptr<Monitors> monitorsCopy = std::move(monitorsCopy_);
    if (!monitors && !monitorsCopy) return;
    GADRunOnMainThread([monitors = std::move(monitors), monitorsCopy = std::move(monitorsCopy)]() mutable {
        monitors.reset();
        monitorsCopy.reset();
    });
}

// Storing the address of `kind` is enough, because type_info objects from typeid live as long as
// the program.
void GADAdContent::keepMonitor(std::shared_ptr<void> monitor, const std::type_info& kind) {
    monitors_->push_back({std::move(monitor), &kind});
}

// Names come in the order the monitors were added, and two monitors of one type give the same name
// twice.
std::vector<std::string> GADAdContent::monitorKinds() const {
    std::vector<std::string> kinds;
    if (!monitors_) return kinds;
    for (const KeptMonitor& kept : *monitors_) kinds.push_back(platform::classNameForType(*kept.kind));
    return kinds;
}

void GADAdContent::nilOutMonitors() { monitors_ = std::make_shared<Monitors>(); }

// Shares the list without copying it, so a monitor added before the next nilOutMonitors is kept as
// well.
void GADAdContent::startDelayPageClose() { monitorsCopy_ = monitors_; }

void GADAdContent::endDelayPageClose() { monitorsCopy_.reset(); }
