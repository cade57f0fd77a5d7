/*
 * Finds the banner by its accessibility identifier, puts two touches on its centre and schedules
 * their release on the main queue.
 */
#include "app/ads/BannerDebugHold.h"

#include "app/ads/BannerAdView.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/kit/UIWindow.h"

namespace app {

namespace {

// Depth first, so the first match in subview order wins.
std::shared_ptr<platform::UIView> findBanner(const std::shared_ptr<platform::UIView>& view) {
    if (view->accessibilityIdentifier() == kBannerIdentifier) return view;
    for (const auto& sub : view->subviews())
        if (auto found = findBanner(sub)) return found;
    return nullptr;
}

}  // namespace

bool holdBannerWithTwoFingers(const std::shared_ptr<platform::UIWindow>& window) {
    auto banner = window ? findBanner(window) : nullptr;
    if (!banner || banner->isHidden()) return false;
    const platform::CGRect frame = banner->convertRectToView(banner->bounds(), nullptr);
    // A 320 by 50 banner with its window origin at (20, 700) gives (180, 725), and both fingers
    // land on that point.
    const platform::CGPoint centre{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
    auto touches = window->beginTouches({centre, centre});
    std::weak_ptr<platform::UIWindow> weakWindow = window;
    platform::DispatchQueue::main()->after(kDebugHoldSeconds, [weakWindow, touches] {
        // The window may have gone during the hold, and touches that have already ended or been
        // cancelled must not be ended again.
        auto held = weakWindow.lock();
        if (!held) return;
        for (const auto& touch : touches)
            if (touch->phase() != platform::UITouchPhase::Ended && touch->phase() != platform::UITouchPhase::Cancelled)
                held->endTouch(touch);
    });
    return true;
}

}  // namespace app
