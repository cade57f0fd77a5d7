#pragma once
// Places the close button in its container by the button's preferred position (again whenever
// the button announces a new one) and reports each press as "com.zivire.mt.close-button.press.did"
// with the button as object.
// Main thread only.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/formats/fullscreen/GADCloseButton.h"

class GADCloseButtonMonitor {
public:
    static std::shared_ptr<GADCloseButtonMonitor> make(std::shared_ptr<GADCloseButton> closeButton,
                                                       const std::shared_ptr<platform::UIView>& closeButtonContainerView);

    void closeButtonPressed();
    void positionCloseButton();

private:
    GADCloseButtonMonitor() = default;

    GADObserverCollection observers_;
    std::shared_ptr<GADCloseButton> closeButton_;
    std::weak_ptr<platform::UIView> closeButtonContainerView_;
};

// Frame layouts (resized and expanded creatives): the close region of that size in the rect, by
// position; values outside 0-6 take the top left.
platform::CGRect GADCloseRegionFrameForPosition(long position, platform::CGSize size, platform::CGRect rect);
// The flexible margins opposite to the edges the position pins; none outside 0-6.
platform::UIViewAutoresizing GADCloseRegionAutoresizingMask(long position);
