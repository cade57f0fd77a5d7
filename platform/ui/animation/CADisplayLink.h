#pragma once
// A display link: calls its handler once per frame (preferredFramesPerSecond, 60 by default)
// from a repeating main-run-loop timer on Clock, while added to the run loop and not paused.
// timestamp() is the media time of the frame being handled, targetTimestamp() the next one.
// The handler holds nothing strongly on its own behalf; invalidate() stops it for good.

#include <functional>
#include <memory>

#include "platform/core/RunLoop.h"

namespace platform {

class CADisplayLink : public std::enable_shared_from_this<CADisplayLink> {
public:
    using Handler = std::function<void(CADisplayLink&)>;
    static std::shared_ptr<CADisplayLink> displayLinkWithHandler(Handler handler);
    ~CADisplayLink();

    void addToMainRunLoop();
    void invalidate();
    bool isPaused() const { return paused_; }
    void setPaused(bool paused);
    long preferredFramesPerSecond() const { return fps_; }
    // 0 means the display's rate (60).
    void setPreferredFramesPerSecond(long fps);
    double timestamp() const { return timestamp_; }
    double targetTimestamp() const { return timestamp_ + duration(); }
    double duration() const { return 1.0 / double(fps_ > 0 ? fps_ : 60); }

private:
    explicit CADisplayLink(Handler handler) : handler_(std::move(handler)) {}
    void arm();
    Handler handler_;
    std::shared_ptr<Timer> timer_;
    bool added_ = false, paused_ = false, invalid_ = false;
    long fps_ = 60;
    double timestamp_ = 0;
};

}  // namespace platform
