/*
 * Ties an ad's view to the debug options menu. A monitor is built from the ad's configuration and
 * given to the ad, then puts a recognizer on the view once it is on the main thread. A recognised
 * hold comes back through a weak reference and opens a new menu with the ad unit and debug text
 * the monitor kept. When the monitor goes away, its destructor takes the recognizer off the view.
 */
#include "ads/devtools/gesture/GADDebugGestureMonitor.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/ui/GADMainWindow.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/devtools/debug/GADDebugOptionsViewController.h"
#include "ads/devtools/gesture/GADTwoFingersLongPressGestureRecognizer.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"

namespace {

std::optional<std::string> stringForKey(const platform::Value::Dictionary& configuration, std::string_view key) {
    const platform::Value* value = GADObjectForKeyOfClass(&configuration, key, platform::Value::Type::String);
    return value ? std::optional<std::string>(*value->asString()) : std::nullopt;
}

}  // namespace

void GADDebugGestureMonitor::addMonitorToAd(const std::shared_ptr<GADAdContent>& ad,
                                            const platform::Value::Dictionary& adConfiguration,
                                            const std::shared_ptr<platform::UIView>& view) {
    if (!ad || GADBoolForKey(&adConfiguration, "debug_dialog_disabled")) return;
    ad->addMonitor(make(ad, view, stringForKey(adConfiguration, "initial_ad_unit_id"),
                        stringForKey(adConfiguration, "debug_dialog_string")));
}

std::shared_ptr<GADDebugGestureMonitor> GADDebugGestureMonitor::make(const std::shared_ptr<GADAdContent>& ad,
                                                                     const std::shared_ptr<platform::UIView>& adView,
                                                                     std::optional<std::string> adUnitID,
                                                                     std::optional<std::string> debugDialogString) {
    // The constructor is private, so std::make_shared can't call it. The view is set afterwards,
    // not in the constructor, because setView() uses shared_from_this(), which needs a shared_ptr
    // that already owns the monitor.
    auto monitor = std::shared_ptr<GADDebugGestureMonitor>(
        new GADDebugGestureMonitor(ad, std::move(adUnitID), std::move(debugDialogString)));
    std::weak_ptr<GADDebugGestureMonitor> weakMonitor = monitor;
    // The block keeps the view alive until it runs but not the monitor: if the monitor has been
    // released by then, no recognizer is added.
    GADRunOnMainThread([weakMonitor, adView] {
        if (auto self = weakMonitor.lock()) self->setView(adView);
    });
    return monitor;
}

GADDebugGestureMonitor::GADDebugGestureMonitor(const std::shared_ptr<GADAdContent>& ad,
                                               std::optional<std::string> adUnitID,
                                               std::optional<std::string> debugDialogString)
    : ad_(ad), adUnitID_(std::move(adUnitID)), debugDialogString_(std::move(debugDialogString)) {}

GADDebugGestureMonitor::~GADDebugGestureMonitor() {
    auto view = view_.lock();
    if (!view || !recognizer_) return;
    // The ad may let go of its monitors on any thread; views change on the main thread only.
    auto recognizer = recognizer_;
    // Captures the view and the recognizer, not this, because a queued block runs after the
    // monitor has been destroyed.
    auto remove = [view, recognizer] { view->removeGestureRecognizer(recognizer); };
    if (platform::DispatchQueue::isMainThread()) remove();
    else platform::DispatchQueue::main()->async(remove);
}

void GADDebugGestureMonitor::removeRecognizer() {
    // If the view is already gone there is nothing to detach from, and only the monitor's
    // reference is dropped.
    if (auto view = view_.lock(); view && recognizer_) view->removeGestureRecognizer(recognizer_);
    recognizer_.reset();
}

void GADDebugGestureMonitor::setView(const std::shared_ptr<platform::UIView>& view) {
    if (!view) {
        removeRecognizer();
        view_.reset();
        return;
    }
    if (view == view_.lock()) return;
    // Must come before view_ changes, since removeRecognizer() finds the old view through view_.
    // In the other order the old view would keep its recognizer.
    removeRecognizer();
    view_ = view;
    // The monitor owns the recognizer and the recognizer owns this callback, so a strong capture
    // would form a cycle and the destructor would never run.
    std::weak_ptr<GADDebugGestureMonitor> weakSelf = shared_from_this();
    recognizer_ = std::make_shared<GADTwoFingersLongPressGestureRecognizer>([weakSelf](platform::UIGestureRecognizer&) {
        if (auto self = weakSelf.lock()) self->presentDebugDialog();
    });
    recognizer_->setDelegate(shared_from_this());
    view->addGestureRecognizer(recognizer_);
}

void GADDebugGestureMonitor::presentDebugDialog() {
    auto view = view_.lock();
    auto top = GADTopViewControllerOfMainWindow(view ? view->window() : nullptr);
    if (!top) return;
    auto ad = ad_.lock();
    // The ad may be null by now, as it is held weakly; the menu is still made from the monitor's
    // own copies of the ad unit and text.
    auto controller = GADDebugOptionsViewController::make(ad, adUnitID_, debugDialogString_);
    GADPresentViewControllerWithPresenter(controller, top, ad, nullptr);
}
