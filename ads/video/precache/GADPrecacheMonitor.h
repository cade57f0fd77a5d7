#pragma once
// Receives one creative's "precache" actions and keeps one resource monitor per source, so that
// the creative can download videos ahead and play them later from their files. The video action
// monitor asks it for the buffer behind a precached file. The precache folder is emptied once per
// process, the first time a precache monitor is made.
//
// Main thread only.

#include <map>
#include <memory>
#include <string>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"

class GADJavascriptEvaluating;
class GADPrecacheResourceMonitor;
class GADResourceBuffer;

inline constexpr const char* kGADPrecacheActionNotification = "com.zivire.ad.action.received.precache";

class GADPrecacheMonitor : public std::enable_shared_from_this<GADPrecacheMonitor> {
public:
    static std::shared_ptr<GADPrecacheMonitor> make(std::weak_ptr<GADJavascriptEvaluating> scriptRunner,
                                                    const std::shared_ptr<platform::Object>& messageSource);

    void handlePrecacheAction(const platform::Value::Dictionary& parameters);
    // The buffer whose file is `fileURL`; null when no source has it.
    std::shared_ptr<GADResourceBuffer> resourceBufferForFileSource(const platform::URL& fileURL) const;
    void removePrecacheResourceMonitor(const std::string& source);
    size_t resourceMonitorCount() const { return resourceMonitors_.size(); }

private:
    explicit GADPrecacheMonitor(std::weak_ptr<GADJavascriptEvaluating> scriptRunner);
    void forget(const GADPrecacheResourceMonitor* monitor);

    const std::weak_ptr<GADJavascriptEvaluating> scriptRunner_;
    GADObserverCollection observers_;
    std::map<std::string, std::shared_ptr<GADPrecacheResourceMonitor>> resourceMonitors_;
};
