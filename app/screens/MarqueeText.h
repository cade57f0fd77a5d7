#pragma once
// The now-playing line: a scrolling label that moves only while the radio plays and the text is
// wider than the label. On every update: overflowing text while playing scrolls (resuming a
// paused label where it stopped, else restarting from home); fitting text stands still,
// centred; when not playing the label pauses in place. 0.1 s after the label is made, a first
// check restarts it when it already has a width and the text overflows.
//
// An update is applied when the value or the label's width differs from the last one applied:
// the screen is evaluated again for many reasons (a countdown second, a cover image), and
// restarting the scroll on each of them would keep a long title at its home position for good.
// Main thread only.

#include <memory>
#include <string>

#include "marquee/MarqueeLabel.h"
#include "platform/ui/declarative/View.h"

namespace app {

inline constexpr double kMarqueeFirstCheckDelay = 0.1;

struct MarqueeText {
    std::string text;
    platform::UIFont font;
    platform::UIColor textColor;
    SpeedLimit speed;
    double fadeLength = 0;
    double leadingBuffer = 0;
    double trailingBuffer = 0;
    bool isPlaying = false;

    bool operator==(const MarqueeText&) const = default;

    std::shared_ptr<platform::UIView> makeUIView(std::shared_ptr<void>& coordinator);
    void updateUIView(platform::UIView& view, std::shared_ptr<void>& coordinator);

    platform::declarative::View view() const;
};

}  // namespace app
