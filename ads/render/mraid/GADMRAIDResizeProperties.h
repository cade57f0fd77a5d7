#pragma once
// One resize request of an MRAID creative ("mraid.resize"): the size, the offset from the ad's
// default position, where the close region sits, whether the creative may leave the window and
// whether the banner's space may collapse meanwhile; and the rule that decides whether a frame
// is acceptable.

#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/util/Geometry.h"

// Close-region positions, as the full-screen close button numbers them.
enum GADMRAIDClosePosition : long {
    kGADMRAIDClosePositionTopRight = 0,
    kGADMRAIDClosePositionTopCenter = 1,
    kGADMRAIDClosePositionTopLeft = 2,
    kGADMRAIDClosePositionCenter = 3,
    kGADMRAIDClosePositionBottomRight = 4,
    kGADMRAIDClosePositionBottomCenter = 5,
    kGADMRAIDClosePositionBottomLeft = 6,
};

// The close region of a resized creative is always this square, in points.
inline constexpr double kGADMRAIDCloseRegionSide = 50;

// The position code of a "customClosePosition" text; unknown or missing texts give top right.
long GADMRAIDClosePositionFromString(const std::optional<std::string>& text);

class GADMRAIDResizeProperties {
public:
    // None, after the error log line "Missing MRAID resize parameters. Parameters: %@", when a
    // required key ("width", "height", "offsetX", "offsetY", "customClosePosition",
    // "allowOffscreen") is absent or a number is not finite.
    static std::optional<GADMRAIDResizeProperties> fromDictionary(const platform::Value::Dictionary& parameters);

    platform::CGSize size() const { return size_; }
    platform::CGPoint offset() const { return offset_; }
    long customClosePosition() const { return customClosePosition_; }
    bool allowOffscreen() const { return allowOffscreen_; }
    bool isCollapsible() const { return isCollapsible_; }
    // The requested frame in the reference view's coordinates.
    platform::CGRect frame() const { return {offset_, size_}; }
    // For error texts: "{width, height, offsetX, offsetY, customClosePosition, allowOffscreen, collapsible}".
    std::string description() const;

    // With off-screen allowed only the close region must lie inside the bounds, else the whole
    // frame; touching edges count as inside.
    static bool isContentFrameValid(platform::CGRect frame, platform::CGRect bounds, bool allowOffscreen,
                                    long closeButtonPosition);

private:
    GADMRAIDResizeProperties() = default;

    bool allowOffscreen_ = false;
    bool isCollapsible_ = false;
    long customClosePosition_ = 0;
    platform::CGSize size_{};
    platform::CGPoint offset_{};
};

// The frame moved into the bounds: right when it starts left of them, else left when it ends
// right of them; the same vertically with top first.
platform::CGRect GADMRAIDFrameMovedIntoBounds(platform::CGRect frame, platform::CGRect bounds);
