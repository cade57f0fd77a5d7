/*
 * Computes a view's frame in screen terms and the order in which its children are visited.
 * stateForView() adds a frame and a window origin, and the window variant replaces both parts for
 * views that are windows themselves.
 */
#include "ads/measure/omid/GADOMIDViewProcessor.h"

#include <map>

#include "ads/measure/omid/GADOMIDDictionaryUtil.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"

platform::Value GADOMIDViewProcessor::stateForView(const platform::UIView* view) const {
    if (!view) return GADOMIDDictionaryUtil::stateWithFrame(platform::CGRectZero, false);
    platform::CGRect frame = frameInWindowSystemForView(*view);
    const platform::CGPoint origin = windowOriginForView(*view);
    // A view at (10, 20) in a window whose origin is (0, 100) ends up at (10, 120).
    frame.origin.x += origin.x;
    frame.origin.y += origin.y;
    return GADOMIDDictionaryUtil::stateWithFrame(frame, view->clipsToBounds());
}

platform::CGRect GADOMIDViewProcessor::frameInWindowSystemForView(const platform::UIView& view) const {
    // A null target converts to the coordinates of the view's window.
    return view.convertRectToView(view.bounds(), nullptr);
}

platform::CGPoint GADOMIDViewProcessor::windowOriginForView(const platform::UIView& view) const {
    auto window = view.window();
    // A view outside any window has no offset to add.
    return window ? window->frame().origin : platform::CGPoint{0, 0};
}

std::vector<std::shared_ptr<platform::UIView>> GADOMIDViewProcessor::orderedChildrenForView(const platform::UIView& view) {
    const auto& subviews = view.subviews();
    size_t leadingFlat = 0;
    while (leadingFlat < subviews.size() && subviews[leadingFlat]->layer()->zPosition() == 0) ++leadingFlat;
    // Only when some sibling is raised or lowered is anything sorted (or allocated for it).
    if (leadingFlat == subviews.size()) return subviews;
    // The map sorts by z, and views of equal z keep their subview order. For A, B, C, D at 0, 5,
    // -1, 0 the result is C, A, D, B.
    std::map<double, std::vector<std::shared_ptr<platform::UIView>>> byZ;
    for (const auto& subview : subviews) byZ[subview->layer()->zPosition()].push_back(subview);
    std::vector<std::shared_ptr<platform::UIView>> ordered;
    ordered.reserve(subviews.size());
    for (auto& [z, views] : byZ) ordered.insert(ordered.end(), views.begin(), views.end());
    return ordered;
}

platform::CGRect GADOMIDWindowProcessor::frameInWindowSystemForView(const platform::UIView& view) const {
    // A window lies in no other window, so its bounds give the size and its frame origin the
    // position.
    return view.bounds();
}

platform::CGPoint GADOMIDWindowProcessor::windowOriginForView(const platform::UIView& view) const {
    return view.frame().origin;
}
