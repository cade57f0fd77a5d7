#pragma once
// How much of a view the user can actually see. These rules decide every visibility and
// exposure measurement of the SDK: the application must be active (unless told to ignore it),
// the view's window shown and in a scene (in the foreground, when the application supports
// several scenes), every node from the view up shown, and the rectangle is cut by the view
// itself and by each ancestor that clips. The placeholder host never counts as shown.
// Main thread only.

#include <memory>
#include <vector>

#include "platform/util/Geometry.h"

namespace platform {
class UIView;
}

enum class GADApplicationStateRule { Respect, Ignore };

// In the window's coordinates; the zero rectangle when nothing is visible.
platform::CGRect GADVisibleRectOfView(const std::shared_ptr<platform::UIView>& view, GADApplicationStateRule rule);
// The visible rectangle in the view's own coordinates; zero when nothing is visible.
platform::CGRect GADVisibleRectInWindow(const std::shared_ptr<platform::UIView>& view);
// The bounds of every scroll view above the view, nearest first, in window coordinates.
std::vector<platform::CGRect> GADSuperviewFrames(const std::shared_ptr<platform::UIView>& view);
