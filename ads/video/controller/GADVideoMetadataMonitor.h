#pragma once
// Writes what the creative reports of its video ("videoMeta" and the "video" time updates) into
// its ad video controller. Values of a type that cannot be read are reported as error events
// and skipped. Main queue.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"

class GADAdVideoController;

inline constexpr const char* kGADVideoMetaActionNotification = "com.zivire.ad.action.received.videoMeta";
inline constexpr const char* kGADVideoTimeUpdateActionNotification = "com.zivire.ad.action.received.video.timeupdate";

class GADVideoMetadataMonitor {
public:
    static std::shared_ptr<GADVideoMetadataMonitor> make(const std::shared_ptr<platform::Object>& messageSource,
                                                         const std::shared_ptr<GADAdVideoController>& controller);
    void handleVideoMetadataAction(const platform::Value::Dictionary& parameters);
    void handleVideoCurrentTimeUpdate(const platform::Value::Dictionary& parameters);

private:
    GADVideoMetadataMonitor() = default;

    GADObserverCollection observers_;
    std::weak_ptr<GADAdVideoController> controller_;
};
