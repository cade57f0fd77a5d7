/*
 * Routes the precache messages of one source to a resource monitor per "src" address. make
 * subscribes to the action and removal notices, both delivered on the main queue;
 * handlePrecacheAction finds or creates the monitor in resourceMonitors_, and forget takes it out
 * again. The same map answers which buffer is writing to a given file.
 */
#include "ads/video/precache/GADPrecacheMonitor.h"

#include <filesystem>
#include <mutex>

#include "ads/core/cache/GADCacheDirectories.h"
#include "ads/core/cache/GADResourceBuffer.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/mraid/GADMRAIDParameters.h"
#include "ads/video/precache/GADPrecacheResourceMonitor.h"

namespace {

// Files of an earlier run of the process are of no use to this one.
void emptyPrecacheDirectoryOnce() {
    // Once per process, since emptying the directory again for a later monitor would take away
    // files that earlier ones may still use.
    static std::once_flag once;
    std::call_once(once, [] { GADRemoveSDKCacheDirectory(kGADPrecacheDirectoryName); });
}

}  // namespace

std::shared_ptr<GADPrecacheMonitor> GADPrecacheMonitor::make(std::weak_ptr<GADJavascriptEvaluating> scriptRunner,
                                                             const std::shared_ptr<platform::Object>& messageSource) {
    emptyPrecacheDirectoryOnce();
    std::shared_ptr<GADPrecacheMonitor> monitor(new GADPrecacheMonitor(std::move(scriptRunner)));
    // The monitor owns its observers, so the callbacks must not own the monitor.
    std::weak_ptr<GADPrecacheMonitor> weak = monitor;
    monitor->observers_.addObserverForName(
        kGADPrecacheActionNotification, messageSource, platform::OperationQueue::mainQueue(),
        [weak](const GADNotification& notification) {
            auto strong = weak.lock();
            if (!strong) return;
            auto found = notification.userInfo.find(kGADActionParametersKey);
            const platform::Value::Dictionary* parameters =
                found == notification.userInfo.end() ? nullptr : found->second.asDictionary();
            strong->handlePrecacheAction(parameters ? *parameters : platform::Value::Dictionary{});
        });
    // The sender here is the resource monitor, not messageSource, so the notice is accepted from
    // any object. Every GADPrecacheMonitor hears it, and forget removes only an entry that it
    // holds itself.
    monitor->observers_.addObserverForName(
        kGADPrecacheMonitorRemoveNotification, GADObserverCollection::allObjects(),
        platform::OperationQueue::mainQueue(), [weak](const GADNotification& notification) {
            auto strong = weak.lock();
            auto resourceMonitor = std::dynamic_pointer_cast<GADPrecacheResourceMonitor>(notification.object);
            if (strong && resourceMonitor) strong->forget(resourceMonitor.get());
        });
    return monitor;
}

GADPrecacheMonitor::GADPrecacheMonitor(std::weak_ptr<GADJavascriptEvaluating> scriptRunner)
    : scriptRunner_(std::move(scriptRunner)) {}

// The first message with a given "src" creates its monitor and later ones reuse it. Without "src"
// the message goes to the only monitor there is; with none, or with two or more, it is logged and
// dropped.
void GADPrecacheMonitor::handlePrecacheAction(const platform::Value::Dictionary& parameters) {
    std::shared_ptr<GADPrecacheResourceMonitor> target;
    if (std::optional<std::string> source = GADMRAIDParameterString(&parameters, "src")) {
        auto& entry = resourceMonitors_[*source];
        if (!entry) entry = GADPrecacheResourceMonitor::make(scriptRunner_);
        // A copy, not a reference into the map, so the monitor outlives its entry should that be
        // erased while the action is handled.
        target = entry;
    } else if (resourceMonitors_.size() == 1) {
        target = resourceMonitors_.begin()->second;
    } else {
        GADLogErrorEventWithFormat(
            nullptr, "No resourceSource target was given and does not contain exactly one video to fallback to. Count: %lu",
            static_cast<unsigned long>(resourceMonitors_.size()));
        return;
    }
    target->handlePrecacheAction(parameters);
}

// A canceled source is forgotten whether or not its download began: one that never got a buffer
// (an invalid address, no file) would otherwise linger and take the lone-source fallback.
void GADPrecacheMonitor::forget(const GADPrecacheResourceMonitor* monitor) {
    // Matched by identity rather than address, so a late notice from an old monitor cannot remove
    // a newer one made for the same source.
    std::erase_if(resourceMonitors_, [monitor](const auto& entry) { return entry.second.get() == monitor; });
}

void GADPrecacheMonitor::removePrecacheResourceMonitor(const std::string& source) { resourceMonitors_.erase(source); }

std::shared_ptr<GADResourceBuffer> GADPrecacheMonitor::resourceBufferForFileSource(const platform::URL& fileURL) const {
    for (const auto& [source, monitor] : resourceMonitors_) {
        auto buffer = monitor->resourceBuffer();
        // Monitors without a buffer are passed over. The addresses are compared as text, so the
        // caller must give the file URL in the same form as the buffer does; no match gives null.
        if (buffer && buffer->fileURL().absoluteString() == fileURL.absoluteString()) return buffer;
    }
    return nullptr;
}
