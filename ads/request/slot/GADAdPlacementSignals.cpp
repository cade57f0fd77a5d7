/*
 * Takes snapshots of an ad's place on screen: a walk up the superviews, the class of the topmost
 * view controller and a bounds rectangle. The source functions wrap these in static sources, so
 * later layout changes do not show in them. A scene counts only when the app supports multiple
 * scenes, otherwise the main window is used. What can't be found gives empty text, an empty list
 * or a missing key.
 */
#include "ads/request/slot/GADAdPlacementSignals.h"

#include <algorithm>
#include <cstdlib>

#include "ads/core/app/GADApplication.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADMainWindow.h"
#include "ads/core/util/GADGeometryHelpers.h"
#include "ads/request/signals/GADStaticSignalSources.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

using platform::Value;

namespace {

// A usable scene without windows gives null; it does not fall back to the main window.
std::shared_ptr<platform::UIWindow> windowFor(const std::shared_ptr<platform::UIWindowScene>& scene) {
    if (!scene || !GADApplication::sharedInstance()->supportsMultipleScenes()) return GADMainWindow();
    const auto windows = scene->windows();
    return windows.empty() ? nullptr : windows.front();
}


std::shared_ptr<GADSignalSource> boundsSource(const platform::CGRect& bounds) {
    Value::Dictionary dictionary;
    // The null rect means that no bounds are known and leaves the key out. A rect of zero size is
    // not null and is still reported.
    if (!platform::CGRectIsNull(bounds)) dictionary["ad_bounds"] = Value(GADDictionaryFromRect(bounds));
    return GADStaticSignalSourceWithDictionary(std::move(dictionary));
}

}  // namespace

Value::Dictionary GADViewHierarchySignal(const std::shared_ptr<platform::UIView>& view,
                                         const std::shared_ptr<platform::UIWindowScene>& scene) {
    Value::Array parents;
    // The setting is text. Empty or non-numeric text reads as 0, which leaves "parents" empty.
    const int64_t limit = std::atoll(GADSettings::sharedInstance()->stringForKey("ad_key_parent_view_count").c_str());
    std::shared_ptr<platform::UIView> child = view;
    // Stops at the limit or at the root, whichever comes first: with a limit of 2, a view inside A
    // inside B inside C records A and B.
    for (int64_t walked = 0; child && walked < limit; ++walked) {
        std::shared_ptr<platform::UIView> parent = child->superview();
        if (!parent) break;
        const auto& siblings = parent->subviews();
        // The index is the child's position among its siblings, so the third subview gives 2.
        const auto at = std::find(siblings.begin(), siblings.end(), child);
        parents.push_back(Value(Value::Dictionary{
            {"type", Value(parent->className())},
            {"index_of_child", Value(static_cast<uint64_t>(at - siblings.begin()))},
            {"is_hidden", Value(parent->isHidden())},
            {"clips_to_bounds", Value(parent->clipsToBounds())},
        }));
        child = parent;
    }
    std::string activity;
    if (auto window = windowFor(scene)) {
        if (auto top = GADTopPresentedViewController(window->rootViewController())) activity = top->className();
    }
    // Without a view "creator_class" is empty and "parents" has no entries, but "activity" is
    // still filled in.
    return {{"creator_class", Value(view ? view->className() : std::string())},
            {"parents", Value(std::move(parents))},
            {"activity", Value(activity)}};
}

std::shared_ptr<GADSignalSource> GADViewHierarchySignalSource(const std::shared_ptr<platform::UIView>& view,
                                                              const std::shared_ptr<platform::UIWindowScene>& scene) {
    return GADStaticSignalSourceWithDictionary({{"view_hierarchy", Value(GADViewHierarchySignal(view, scene))}});
}

std::shared_ptr<GADSignalSource> GADAdBoundsSignalForView(const std::shared_ptr<platform::UIWindowScene>& scene) {
    // A scene that has no screen falls through to the main window's candidates below.
    if (scene && GADApplication::sharedInstance()->supportsMultipleScenes() && scene->screen()) {
        return boundsSource(scene->screen()->bounds());
    }
    if (auto top = GADTopViewControllerOfMainWindow(nullptr)) return boundsSource(top->view()->bounds());
    if (auto window = GADMainWindow()) return boundsSource(window->bounds());
    return boundsSource(platform::CGRectNull);
}

// Bounds are in the view's own coordinates, so they give its size but not its position in the
// parent.
std::shared_ptr<GADSignalSource> GADAdBoundsSignalForCoordinateSpace(const std::shared_ptr<platform::UIView>& view) {
    return boundsSource(view ? view->bounds() : platform::CGRectNull);
}
