#pragma once
// Where an ad sits: the ancestry of an inline ad's view ("view_hierarchy", which the client-side
// request folds into "adk") and the screen area an ad may use ("ad_bounds"). The formats attach
// the sources to their targeting under "ak" and "display_area"; both are static, their values
// those of the moment the request is set up. Main thread.

#include <memory>

#include "platform/foundation/Value.h"

namespace platform {
class UIView;
class UIWindowScene;
}  // namespace platform

class GADSignalSource;

// {"creator_class", "parents" (nearest ancestor first, at most "ad_key_parent_view_count"), "activity"}.
platform::Value::Dictionary GADViewHierarchySignal(const std::shared_ptr<platform::UIView>& view,
                                                   const std::shared_ptr<platform::UIWindowScene>& scene);
// {"view_hierarchy": GADViewHierarchySignal}.
std::shared_ptr<GADSignalSource> GADViewHierarchySignalSource(const std::shared_ptr<platform::UIView>& view,
                                                              const std::shared_ptr<platform::UIWindowScene>& scene);
// {"ad_bounds"} of the scene's screen with multiple scenes, else of the main window's top
// controller's view, else of the main window; empty without any of them.
std::shared_ptr<GADSignalSource> GADAdBoundsSignalForView(const std::shared_ptr<platform::UIWindowScene>& scene);
// {"ad_bounds"} of the view's bounds; empty without a view.
std::shared_ptr<GADSignalSource> GADAdBoundsSignalForCoordinateSpace(const std::shared_ptr<platform::UIView>& view);
