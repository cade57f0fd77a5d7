#pragma once
// How navigation bars and toolbars place their items: views left to right, 8 points between
// adjacent buttons, each centred vertically at its own height (at most the bar's); fixed spaces
// take their width and flexible spaces share what is left between `start` and `end`.

#include <memory>
#include <vector>

#include "platform/ui/kit/UIBarButtonItem.h"

namespace platform {

using BarItems = std::vector<std::shared_ptr<UIBarButtonItem>>;

inline constexpr CGFloat kBarItemSpacing = 8;
inline constexpr CGFloat kBarEdgeMargin = 8;

// The width the items take without flexible spaces.
CGFloat fixedWidthOfBarItems(const BarItems& items);
void layoutBarItems(UIView& bar, const BarItems& items, CGFloat start, CGFloat end);
// Replaces the subviews that showed `shown` by the views of `items`; returns the new views.
std::vector<std::shared_ptr<UIView>> installBarItemViews(UIView& bar, const std::vector<std::shared_ptr<UIView>>& shown,
                                                         const BarItems& items);

}  // namespace platform
