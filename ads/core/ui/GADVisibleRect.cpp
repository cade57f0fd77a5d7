/*
 * Works out which part of a view is left after clipping, starting from the window's bounds and
 * cutting them down on the way up from the view. GADVisibleRectOfView does this in window
 * coordinates and GADVisibleRectInWindow converts its result to the view's own. GADSuperviewFrames
 * stands apart and lists enclosing scroll views without cutting anything. Transparency and views
 * lying on top are not taken into account.
 */
#include "ads/core/ui/GADVisibleRect.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/ui/GADMainWindowView.h"
#include "ads/core/ui/GADSceneHelpers.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UIWindow.h"

using platform::CGRect;
using platform::CGRectZero;
using platform::UIView;

namespace {

// Before the placeholder is created the pointer is null and matches no view, so only the hidden
// flag counts.
bool isShown(const UIView& view) {
    return !view.isHidden() && &view != GADInstalledMainWindowView().get();
}

}  // namespace

CGRect GADVisibleRectOfView(const std::shared_ptr<UIView>& view, GADApplicationStateRule rule) {
    if (!view) return CGRectZero;
    if (rule == GADApplicationStateRule::Respect &&
        platform::UIApplication::sharedApplication()->applicationState() != platform::UIApplicationState::Active) {
        return CGRectZero;
    }
    auto window = view->window();
    if (!window || !isShown(*window)) return CGRectZero;
    auto scene = window->windowScene();
    if (!scene) return CGRectZero;
    if (GADApplication::sharedInstance()->supportsMultipleScenes() && !GADIsSceneInForeground(*scene)) {
        return CGRectZero;
    }
    CGRect visible = window->bounds();
    for (auto node = view; node; node = node->superview()) {
        if (!isShown(*node)) return CGRectZero;
        // The view itself always cuts the rectangle. An ancestor that does not clip lets its
        // subviews draw outside it, so it is skipped here, but only after passing the shown test
        // above.
        if (node != view && !node->clipsToBounds()) continue;
        // In a 320 x 480 window, a 320 x 200 view at y 400 leaves a rectangle 80 points high.
        visible = platform::CGRectIntersection(visible, node->convertRectToView(node->bounds(), window.get()));
        if (platform::CGRectIsEmpty(visible)) return CGRectZero;
    }
    return visible;
}

CGRect GADVisibleRectInWindow(const std::shared_ptr<UIView>& view) {
    CGRect visible = GADVisibleRectOfView(view, GADApplicationStateRule::Respect);
    // A null view or a missing window also gives the zero rectangle, so past this point both
    // exist.
    if (platform::CGRectEqualToRect(visible, CGRectZero)) return CGRectZero;
    return view->convertRectFromView(visible, view->window().get());
}

std::vector<CGRect> GADSuperviewFrames(const std::shared_ptr<UIView>& view) {
    std::vector<CGRect> frames;
    if (!view) return frames;
    auto window = view->window();
    for (auto ancestor = view->superview(); ancestor; ancestor = ancestor->superview()) {
        if (dynamic_cast<platform::UIScrollView*>(ancestor.get())) {
            frames.push_back(ancestor->convertRectToView(ancestor->bounds(), window.get()));
        }
    }
    return frames;
}
