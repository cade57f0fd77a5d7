#pragma once
// Reports facts about a player item to the event bus: once its asset's duration, data rate and
// playability are known, it posts the metadata notice, but only while the event logger logs
// that notice. The player replaces its logger when its asset has loaded and stops it when it
// goes away. Start and stop run on the main thread (at once when called there).

#include <memory>

#include "ads/core/events/GADEventContext.h"
#include "platform/foundation/Object.h"

namespace platform::video {
class AVPlayerItem;
}

class GADAVPlayerItemLogger : public platform::Object, public GADEventContextSource {
public:
    static std::shared_ptr<GADAVPlayerItemLogger> make(std::shared_ptr<platform::video::AVPlayerItem> playerItem,
                                                       std::shared_ptr<GADEventContext> context);
    void startMonitoring();
    void stopMonitoring();
    std::shared_ptr<GADEventContext> context() const override { return context_; }

private:
    GADAVPlayerItemLogger(std::shared_ptr<platform::video::AVPlayerItem> playerItem,
                          std::shared_ptr<GADEventContext> context)
        : playerItem_(std::move(playerItem)), context_(std::move(context)) {}
    void start();

    const std::shared_ptr<platform::video::AVPlayerItem> playerItem_;
    const std::shared_ptr<GADEventContext> context_;
    bool enabled_ = false;  // main thread
};
