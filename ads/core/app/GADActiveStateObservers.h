#pragma once
// Registrations for the moment the scene showing a view resigns or regains the active state
// (the application-wide notification serves where there are no multiple scenes). Whichever kind
// of notification arrives first, scene or application, is the only kind honoured from then on,
// so each change runs the block once. The registrations live as long as the returned collection;
// the view is held weakly.

#include <functional>
#include <memory>
#include <string>

#include "ads/core/events/GADObserverCollection.h"

namespace platform {
class UIView;
}

std::shared_ptr<GADObserverCollection> GADAddActiveStateObserver(const std::shared_ptr<platform::UIView>& view,
                                                                 const std::string& applicationName,
                                                                 const std::string& sceneName,
                                                                 std::function<void(const GADNotification&)> block);
std::shared_ptr<GADObserverCollection> GADAddWillResignActiveObserver(const std::shared_ptr<platform::UIView>& view,
                                                                      std::function<void(const GADNotification&)> block);
std::shared_ptr<GADObserverCollection> GADAddDidBecomeActiveObserver(const std::shared_ptr<platform::UIView>& view,
                                                                     std::function<void(const GADNotification&)> block);
