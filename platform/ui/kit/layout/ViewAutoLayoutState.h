#pragma once
// What a view keeps for Auto Layout, made on first use so that frame-only views pay nothing.
// Internal to the view's sources.

#include <memory>
#include <vector>

#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/layout/UILayoutGuide.h"

namespace platform {

struct UIView::AutoLayout {
    bool translates = true;
    UIViewAutoresizing autoresizingMask = UIViewAutoresizingNone;
    bool autoresizesSubviews = true;
    std::vector<std::shared_ptr<NSLayoutConstraint>> constraints;
    std::vector<std::shared_ptr<UILayoutGuide>> guides;
    std::shared_ptr<UILayoutGuide> safeArea, margins;
    UIEdgeInsets layoutMargins = UIEdgeInsetsMake(8, 8, 8, 8);
};

}  // namespace platform
