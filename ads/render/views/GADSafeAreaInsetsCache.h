#pragma once
// The last known safe-area insets of one window, kept on the window and refreshed on the main
// thread whenever the window announces new ones, so that MRAID code reads a stable value.

#include <memory>
#include <optional>

#include "platform/foundation/Object.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/util/Geometry.h"

class GADSafeAreaInsetsCache {
public:
    explicit GADSafeAreaInsetsCache(const std::shared_ptr<platform::UIWindow>& window);
    ~GADSafeAreaInsetsCache();

    platform::UIEdgeInsets safeAreaInsets() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::weak_ptr<platform::UIWindow> window_;
    platform::KeyValueObservation observation_;
};

// The window's cache, made and attached to the window on first use.
std::shared_ptr<GADSafeAreaInsetsCache> GADSafeAreaInsetsCacheForWindow(const std::shared_ptr<platform::UIWindow>& window);

// The window's frame inset by its safe area; without a window, the main screen's application frame.
platform::CGRect GADSafeAreaFrameOfWindow(const std::shared_ptr<platform::UIWindow>& window);
