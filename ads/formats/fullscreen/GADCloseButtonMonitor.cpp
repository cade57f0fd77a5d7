/*
 * Puts the close button into its container, keeps it at its preferred position and turns taps into
 * a notification. make() adds the button as a subview, hooks its touch-up action and places it,
 * then observes the button's configuration notification to place it again. The button is held
 * strongly and the container weakly. Two free functions express the numbered positions as plain
 * frames and autoresizing masks, for callers that lay out by frame.
 */
#include "ads/formats/fullscreen/GADCloseButtonMonitor.h"

#include "ads/core/ui/GADLayoutHelpers.h"

std::shared_ptr<GADCloseButtonMonitor> GADCloseButtonMonitor::make(
    std::shared_ptr<GADCloseButton> closeButton, const std::shared_ptr<platform::UIView>& closeButtonContainerView) {
    auto monitor = std::shared_ptr<GADCloseButtonMonitor>(new GADCloseButtonMonitor());
    monitor->closeButton_ = std::move(closeButton);
    monitor->closeButtonContainerView_ = closeButtonContainerView;
    // Without a button there is nothing to add, observe or place. The monitor comes back idle, and
    // positionCloseButton() must not be called on it.
    if (!monitor->closeButton_) return monitor;
    if (closeButtonContainerView) closeButtonContainerView->addSubview(monitor->closeButton_);
    // The button keeps the action and the monitor keeps the button, so a strong capture would form
    // a cycle and neither would be freed.
    std::weak_ptr<GADCloseButtonMonitor> weakMonitor = monitor;
    monitor->closeButton_->addAction(platform::UIControlEventTouchUpInside, [weakMonitor](platform::UIControl&) {
        if (auto self = weakMonitor.lock()) self->closeButtonPressed();
    });
    monitor->positionCloseButton();
    monitor->observers_.addObserverForName(kGADCloseButtonConfigurationUpdateDidNotification, monitor->closeButton_,
                                           nullptr, [weakMonitor](const GADNotification&) {
                                               if (auto self = weakMonitor.lock()) self->positionCloseButton();
                                           });
    return monitor;
}

void GADCloseButtonMonitor::closeButtonPressed() {
    GADPostNotification(kGADCloseButtonPressDidNotification, closeButton_);
}

void GADCloseButtonMonitor::positionCloseButton() {
    GADPositionCloseButtonWithoutInsets(closeButton_, closeButtonContainerView_.lock(), closeButton_->preferredPosition());
}

// Positions 0, 1 and 2 run along the top from right to left, 3 is the centre, and 4, 5 and 6 run
// along the bottom from right to left. A 50 x 50 region at position 5 in a 320 x 480 rect at the
// origin gets x = 160 - 25 = 135 and y = 480 - 50 = 430.
platform::CGRect GADCloseRegionFrameForPosition(long position, platform::CGSize size, platform::CGRect rect) {
    const double minX = platform::CGRectGetMinX(rect), maxX = platform::CGRectGetMaxX(rect);
    const double minY = platform::CGRectGetMinY(rect), maxY = platform::CGRectGetMaxY(rect);
    double x = minX;
    if (position == 0 || position == 4) {
        x = maxX - size.width;
    } else if (position == 1 || position == 3 || position == 5) {
        x = platform::CGRectGetMidX(rect) - size.width / 2;
    }
    double y = minY;
    if (position == 3) {
        y = platform::CGRectGetMidY(rect) - size.height / 2;
    } else if (position >= 4 && position <= 6) {
        y = maxY - size.height;
    }
    return {{x, y}, size};
}

// Goes with the frame of the same position, so that the region keeps its place when the superview
// is resized. Position 4 pins the bottom right, so its left and top margins stretch.
platform::UIViewAutoresizing GADCloseRegionAutoresizingMask(long position) {
    using namespace platform;
    switch (position) {
        case 0: return UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleBottomMargin;
        case 1:
            return UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                   UIViewAutoresizingFlexibleBottomMargin;
        case 2: return UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin;
        case 3:
            return UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                   UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin;
        case 4: return UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin;
        case 5:
            return UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                   UIViewAutoresizingFlexibleTopMargin;
        case 6: return UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin;
        default: return UIViewAutoresizingNone;
    }
}
