/*
 * Remembers a window's safe-area insets in a locked state that a key-value observer refreshes. The
 * observer unpacks each new value and hands it to the main thread, which stores it; readers take
 * the same lock and get a copy. The cache is attached to its window, so later lookups for that
 * window find the same one. The frame function bypasses the cache and asks the window directly.
 */
#include "ads/render/views/GADSafeAreaInsetsCache.h"

#include <mutex>

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/ui/GADMainWindow.h"
#include "platform/ui/kit/NSValueGeometry.h"
#include "platform/ui/kit/UIScreen.h"

namespace {
// Only the address of this constant matters, as the association key; its value is not read.
const char kCacheKey = 0;
}

// Held by shared pointer apart from the cache, so that the observer can refer to it weakly. The
// lock covers every read and write of the insets after construction.
struct GADSafeAreaInsetsCache::State {
    mutable std::mutex lock;
    platform::UIEdgeInsets insets{};
};

GADSafeAreaInsetsCache::GADSafeAreaInsetsCache(const std::shared_ptr<platform::UIWindow>& window)
    : state_(std::make_shared<State>()), window_(window) {
    // Seeds the value by hand, because observing with New alone reports later changes and not the
    // current insets.
    state_->insets = window->safeAreaInsets();
    std::weak_ptr<State> weakState = state_;
    observation_ = window->observe("safeAreaInsets", platform::KeyValueObservingOptions::New,
                                   [weakState](const platform::KeyValueChange& change) {
                                       // A change with no value, or with one that is not insets,
                                       // stores zero insets instead of keeping the old ones.
                                       platform::UIEdgeInsets insets{};
                                       if (change.newValue) {
                                           insets = platform::UIEdgeInsetsFromValue(*change.newValue)
                                                        .value_or(platform::UIEdgeInsets{});
                                       }
                                       // The block carries its own copy of the insets. If the
                                       // cache is gone when it runs, the weak state is empty and
                                       // nothing is written.
                                       GADRunOnMainThread([weakState, insets] {
                                           if (auto state = weakState.lock()) {
                                               std::lock_guard<std::mutex> guard(state->lock);
                                               state->insets = insets;
                                           }
                                       });
                                   });
}

GADSafeAreaInsetsCache::~GADSafeAreaInsetsCache() = default;

platform::UIEdgeInsets GADSafeAreaInsetsCache::safeAreaInsets() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->insets;
}

std::shared_ptr<GADSafeAreaInsetsCache> GADSafeAreaInsetsCacheForWindow(const std::shared_ptr<platform::UIWindow>& window) {
    if (!window) return nullptr;
    if (auto cache = window->associatedValue<GADSafeAreaInsetsCache>(&kCacheKey)) return cache;
    auto cache = std::make_shared<GADSafeAreaInsetsCache>(window);
    window->setAssociatedValue(&kCacheKey, cache);
    return cache;
}

// A null argument falls back to the main window first, and to the screen only when there is none
// either. A 390 x 844 window at the origin with insets of 47 on top and 34 at the bottom gives (0,
// 47, 390, 763).
platform::CGRect GADSafeAreaFrameOfWindow(const std::shared_ptr<platform::UIWindow>& given) {
    const std::shared_ptr<platform::UIWindow> window = given ? given : GADMainWindow();
    if (!window) return platform::UIScreen::mainScreen()->applicationFrame();
    const platform::UIEdgeInsets insets = window->safeAreaInsets();
    const platform::CGRect frame = window->frame();
    return platform::CGRectMake(frame.origin.x + insets.left, frame.origin.y + insets.top,
                                frame.size.width - insets.left - insets.right,
                                frame.size.height - insets.top - insets.bottom);
}
