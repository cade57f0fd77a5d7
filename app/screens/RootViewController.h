#pragma once
// The controller that presents the application's sheets and ads: the first connected scene,
// which must be a window scene; its first window; that window's root view controller. Any
// missing step gives nullptr.
// Main thread only.

#include <memory>

#include "platform/ui/kit/UIViewController.h"

namespace app {

std::shared_ptr<platform::UIViewController> rootViewController();

}  // namespace app
