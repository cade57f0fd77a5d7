/*
 * Answers where a guide lies each time it is asked. Safe-area and margins guides are computed from
 * the owner's bounds and insets, and other guides take the frame the layout engine has for them.
 */
#include "platform/ui/kit/layout/UILayoutGuide.h"

#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/layout/LayoutEngine.h"

namespace platform {

UILayoutGuide::~UILayoutGuide() {
    // The engine may not exist, and then there is nothing to forget.
    if (auto* engine = layout::LayoutEngine::existing()) engine->forget(this);
}

NSLayoutItem UILayoutGuide::anchorItem() const {
    return NSLayoutItem(std::static_pointer_cast<UILayoutGuide>(std::const_pointer_cast<Object>(shared_from_this())));
}

CGRect UILayoutGuide::layoutFrame() const {
    auto owner = owningView();
    // Checked first, as both inset kinds read the owner.
    if (!owner) return CGRectZero;
    switch (kind_) {
        case Kind::SafeArea: return UIEdgeInsetsInsetRect(owner->bounds(), owner->safeAreaInsets());
        case Kind::Margins: return UIEdgeInsetsInsetRect(owner->bounds(), owner->layoutMargins());
        case Kind::Custom: break;
    }
    return layout::LayoutEngine::shared().layoutFrame(*this);
}

}  // namespace platform
