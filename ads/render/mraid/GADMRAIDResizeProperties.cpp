/*
 * Builds a resize request from a parameter dictionary and supplies the geometry used to judge and
 * correct its frame. fromDictionary either returns a complete set of finite numbers or nothing, so
 * later frame code need not check them again. GADMRAIDFrameMovedIntoBounds only shifts a frame,
 * and isContentFrameValid then tells whether the result fits.
 */
#include "ads/render/mraid/GADMRAIDResizeProperties.h"

#include <cmath>

#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADStringWithFormat.h"
#include "ads/formats/fullscreen/GADCloseButtonMonitor.h"

namespace {

// Matches the exact spelling only, with no lower-case retry, so the dictionary must already hold
// the camel-case names.
const platform::Value* valueForKey(const platform::Value::Dictionary& parameters, std::string_view key) {
    auto found = parameters.find(key);
    return found == parameters.end() ? nullptr : &found->second;
}

}  // namespace

long GADMRAIDClosePositionFromString(const std::optional<std::string>& text) {
    static const std::pair<const char*, long> kPositions[] = {
        {"top-right", kGADMRAIDClosePositionTopRight},       {"top-center", kGADMRAIDClosePositionTopCenter},
        {"top-left", kGADMRAIDClosePositionTopLeft},         {"center", kGADMRAIDClosePositionCenter},
        {"bottom-right", kGADMRAIDClosePositionBottomRight}, {"bottom-center", kGADMRAIDClosePositionBottomCenter},
        {"bottom-left", kGADMRAIDClosePositionBottomLeft},
    };
    if (!text) return kGADMRAIDClosePositionTopRight;
    for (const auto& [name, code] : kPositions) {
        // The comparison is case-sensitive, so "Top-Left" falls through to top right.
        if (*text == name) return code;
    }
    return kGADMRAIDClosePositionTopRight;
}

std::optional<GADMRAIDResizeProperties> GADMRAIDResizeProperties::fromDictionary(
    const platform::Value::Dictionary& parameters) {
    const platform::Value* width = valueForKey(parameters, "width");
    const platform::Value* height = valueForKey(parameters, "height");
    const platform::Value* offsetX = valueForKey(parameters, "offsetX");
    const platform::Value* offsetY = valueForKey(parameters, "offsetY");
    const platform::Value* closePosition = valueForKey(parameters, "customClosePosition");
    const platform::Value* allowOffscreen = valueForKey(parameters, "allowOffscreen");
    // All six must be present before the loop below reads through the pointers; "collapsible" is
    // optional and is read later.
    bool complete = width && height && offsetX && offsetY && closePosition && allowOffscreen;
    // Infinite or undefined numbers would make every later frame computation meaningless.
    if (complete) {
        for (const platform::Value* number : {width, height, offsetX, offsetY}) {
            if (!std::isfinite(number->doubleValue())) complete = false;
        }
    }
    if (!complete) {
        GADLogErrorEventWithFormat(nullptr, "Missing MRAID resize parameters. Parameters: %@", parameters);
        return std::nullopt;
    }
    GADMRAIDResizeProperties properties;
    properties.size_ = {width->doubleValue(), height->doubleValue()};
    properties.offset_ = {offsetX->doubleValue(), offsetY->doubleValue()};
    // A close position that is present but not text does not reject the request; it is treated as
    // missing text and gives top right.
    properties.customClosePosition_ = GADMRAIDClosePositionFromString(
        closePosition->isString() ? std::optional<std::string>(*closePosition->asString()) : std::nullopt);
    properties.allowOffscreen_ = allowOffscreen->boolValue();
    const platform::Value* collapsible = valueForKey(parameters, "collapsible");
    properties.isCollapsible_ = collapsible && collapsible->boolValue();
    return properties;
}

std::string GADMRAIDResizeProperties::description() const {
    return GADStringWithFormat("{width: %@, height: %@, offsetX: %@, offsetY: %@, customClosePosition: %ld, "
                               "allowOffscreen: %@, collapsible: %@}",
                               size_.width, size_.height, offset_.x, offset_.y, customClosePosition_,
                               allowOffscreen_ ? "YES" : "NO", isCollapsible_ ? "YES" : "NO");
}

bool GADMRAIDResizeProperties::isContentFrameValid(platform::CGRect frame, platform::CGRect bounds, bool allowOffscreen,
                                                   long closeButtonPosition) {
    // The frame passes when cutting it to the bounds changes nothing. In bounds of 390 x 844, a
    // 320 x 100 frame at (80, 0) ends at x 400, is cut to 310 wide and fails. With off-screen
    // allowed and a top left close region, only the square from x 80 to 130 is tested, and it
    // passes.
    platform::CGRect tested =
        allowOffscreen ? GADCloseRegionFrameForPosition(closeButtonPosition,
                                                        {kGADMRAIDCloseRegionSide, kGADMRAIDCloseRegionSide}, frame)
                       : frame;
    return platform::CGRectEqualToRect(tested, platform::CGRectIntersection(tested, bounds));
}

platform::CGRect GADMRAIDFrameMovedIntoBounds(platform::CGRect frame, platform::CGRect bounds) {
    // Turns negative sizes into positive ones first, so that the origin is really the left and top
    // edge in the comparisons below.
    frame = platform::CGRectStandardize(frame);
    // At most one shift is made per axis and the size never changes, so a frame larger than the
    // bounds still sticks out and callers must check the result. In bounds from 0 to 390, a 400
    // wide frame at x -20 moves to 0 and ends at 400; at x 5 it ends at 405, moves left by 15 and
    // starts at -10.
    if (frame.origin.x < platform::CGRectGetMinX(bounds)) {
        frame.origin.x = platform::CGRectGetMinX(bounds);
    } else if (platform::CGRectGetMaxX(frame) > platform::CGRectGetMaxX(bounds)) {
        frame.origin.x -= platform::CGRectGetMaxX(frame) - platform::CGRectGetMaxX(bounds);
    }
    if (frame.origin.y < platform::CGRectGetMinY(bounds)) {
        frame.origin.y = platform::CGRectGetMinY(bounds);
    } else if (platform::CGRectGetMaxY(frame) > platform::CGRectGetMaxY(bounds)) {
        frame.origin.y -= platform::CGRectGetMaxY(frame) - platform::CGRectGetMaxY(bounds);
    }
    return frame;
}
