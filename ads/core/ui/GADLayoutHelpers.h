#pragma once
// Placing an SDK view in its container with layout constraints.
// Main thread only.

#include <memory>

#include "platform/util/Geometry.h"

namespace platform {
class UIView;
}

// Where GADPositionViewInView pins a view in the container's safe area; any other value is
// treated as the top right.
enum class GADViewPosition : long {
    TopRight = 0,
    TopCenter = 1,
    TopLeft = 2,
    Center = 3,
    BottomRight = 4,
    BottomCenter = 5,
    BottomLeft = 6,
};

// Centre-x and centre-y equal to the superview's, when there is one.
void GADCenterViewInSuperview(const std::shared_ptr<platform::UIView>& view);
// Width and height equal to the superview's, when there is one.
void GADMatchSuperviewSize(const std::shared_ptr<platform::UIView>& view);
void GADFillSuperview(const std::shared_ptr<platform::UIView>& view);
// Replaces the container's constraints on the view with one horizontal and one vertical
// constraint against the container's safe area. Each inset is added as given: a positive right
// or bottom inset moves the view outwards.
void GADPositionViewInView(const std::shared_ptr<platform::UIView>& view,
                           const std::shared_ptr<platform::UIView>& container, long position,
                           platform::UIEdgeInsets insets);
void GADPositionCloseButtonWithoutInsets(const std::shared_ptr<platform::UIView>& view,
                                         const std::shared_ptr<platform::UIView>& container, long position);
// Edges inset from the superview's edges by `inset`, when there is a superview.
void GADPinViewToSuperviewEdges(const std::shared_ptr<platform::UIView>& view, double inset);
