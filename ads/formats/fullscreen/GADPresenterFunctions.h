#pragma once
// Presenting and dismissing through GADPresenting, announced on the bus:
//   "com.zivire.mt.ad.present.will" (object: the ad, or the GADApplication singleton; user-info
//   object "presenter"), then "com.zivire.mt.presenter.present.will" and, when the presenter has
//   finished, "com.zivire.mt.presenter.present.did" {"latency": ms} (object: the presenter);
//   "com.zivire.mt.presenter.dismiss.will" before a dismissal and
//   "com.zivire.mt.presenter.dismiss.did" after it (object: the presenter).
// Completions that UIKit does not call are dispatched asynchronously to the main queue.
// Main thread only.

#include <functional>
#include <memory>

#include "ads/formats/fullscreen/GADPresenting.h"

namespace platform {
class Object;
class UIViewController;
}  // namespace platform

inline constexpr const char* kGADAdPresentWillNotification = "com.zivire.mt.ad.present.will";
inline constexpr const char* kGADPresenterPresentWillNotification = "com.zivire.mt.presenter.present.will";
inline constexpr const char* kGADPresenterPresentDidNotification = "com.zivire.mt.presenter.present.did";
inline constexpr const char* kGADPresenterDismissWillNotification = "com.zivire.mt.presenter.dismiss.will";
inline constexpr const char* kGADPresenterDismissDidNotification = "com.zivire.mt.presenter.dismiss.did";
inline constexpr const char* kGADPresenterDeallocateDidNotification = "com.zivire.mt.presenter.deallocate.did";
inline constexpr const char* kGADPresenterUserInfoKey = "presenter";
inline constexpr const char* kGADPresenterLatencyKey = "latency";

void GADPresentWithPresenter(const std::shared_ptr<GADPresenting>& presenter,
                             const std::shared_ptr<platform::UIViewController>& presentingViewController,
                             const std::shared_ptr<platform::Object>& ad, std::function<void()> completion);
void GADDismissPresenterWithCompletion(const std::shared_ptr<GADPresenting>& presenter,
                                       std::function<void()> completion);
void GADDismissPresenter(const std::shared_ptr<GADPresenting>& presenter);

// Shows a plain view controller through its presenter (made when it has none).
void GADPresentViewControllerWithPresenter(const std::shared_ptr<platform::UIViewController>& viewController,
                                           const std::shared_ptr<platform::UIViewController>& presentingViewController,
                                           const std::shared_ptr<platform::Object>& contextSource,
                                           std::function<void()> completion);
void GADDismissViewControllerPresenter(const std::shared_ptr<platform::UIViewController>& viewController,
                                       std::function<void()> completion);

// Code 17 errors: nil controller, a controller already presenting, a controller in no window.
bool GADCanPresentFromViewController(const std::shared_ptr<platform::UIViewController>& viewController,
                                     platform::Error* error);

// UIKit presentation and dismissal with the shown view's user interaction off meanwhile.
void GADPresentViewController(const std::shared_ptr<platform::UIViewController>& viewController,
                              const std::shared_ptr<platform::UIViewController>& presentingViewController,
                              std::function<void()> completion);
void GADDismissViewController(const std::shared_ptr<platform::UIViewController>& viewController,
                              std::function<void()> completion);
