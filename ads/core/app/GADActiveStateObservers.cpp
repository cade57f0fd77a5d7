/*
 * Runs a block when the scene or the application around a view changes its active state. Up to two
 * registrations feed one wrapper: a scene notification, filtered to the view's own scene, and the
 * application-wide one. The wrapper lets through only the kind that came first. The caller must
 * keep the returned collection for as long as it wants the calls.
 */
#include "ads/core/app/GADActiveStateObservers.h"

#include <mutex>

#include "ads/core/app/GADApplication.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"

namespace {

// The kind of notification honoured, fixed by the first one that arrives.
struct FirstName {
    std::mutex lock;
    std::string name;
};

}  // namespace

std::shared_ptr<GADObserverCollection> GADAddActiveStateObserver(const std::shared_ptr<platform::UIView>& view,
                                                                 const std::string& applicationName,
                                                                 const std::string& sceneName,
                                                                 std::function<void(const GADNotification&)> block) {
    auto collection = std::make_shared<GADObserverCollection>();
    // Shared, because the wrapper is copied into both registrations and the copies must agree on
    // one name.
    auto first = std::make_shared<FirstName>();
    auto wrapper = [first, block = std::move(block)](const GADNotification& notification) {
        {
            std::lock_guard<std::mutex> lock(first->lock);
            if (first->name.empty()) first->name = notification.name;
            if (first->name != notification.name) return;
        }
        // Called after the lock is released, so a block that causes another notification does not
        // deadlock on it.
        if (block) block(notification);
    };
    const auto& any = GADObserverCollection::allObjects();
    if (!sceneName.empty()) {
        std::weak_ptr<platform::UIView> weakView = view;
        collection->addObserverForName(sceneName, any, nullptr, [weakView, wrapper](const GADNotification& n) {
            std::shared_ptr<platform::UIView> strongView = weakView.lock();
            if (!strongView) return;
            std::shared_ptr<platform::UIWindow> window = strongView->window();
            std::shared_ptr<platform::UIWindowScene> scene = window ? window->windowScene() : nullptr;
            // The scene is looked up at delivery, so a view moved to another scene follows that
            // one. The cast to UIScene comes before the one to void because addresses are
            // compared, and a base part may lie at a different address.
            const void* identity = scene ? static_cast<const void*>(static_cast<const platform::UIScene*>(scene.get())) : nullptr;
            if (identity && identity == n.sender) wrapper(n);
        });
        // With several scenes the application-wide notification is not used; otherwise both are
        // registered and the first to arrive decides.
        if (GADApplication::sharedInstance()->supportsMultipleScenes()) return collection;
    }
    collection->addObserverForName(applicationName, any, nullptr, wrapper);
    return collection;
}

std::shared_ptr<GADObserverCollection> GADAddWillResignActiveObserver(const std::shared_ptr<platform::UIView>& view,
                                                                      std::function<void(const GADNotification&)> block) {
    return GADAddActiveStateObserver(view, platform::UIApplicationWillResignActiveNotification,
                                     platform::UISceneWillDeactivateNotification, std::move(block));
}

std::shared_ptr<GADObserverCollection> GADAddDidBecomeActiveObserver(const std::shared_ptr<platform::UIView>& view,
                                                                     std::function<void(const GADNotification&)> block) {
    return GADAddActiveStateObserver(view, platform::UIApplicationDidBecomeActiveNotification,
                                     platform::UISceneDidActivateNotification, std::move(block));
}
