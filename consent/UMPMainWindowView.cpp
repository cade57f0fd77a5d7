/*
 * Keeps one hidden view attached to whichever window is currently the main one. Three triggers
 * lead to moveToMainWindow: a key-window notification, the view losing its window, and a call to
 * UMPSharedMainWindowView that finds it elsewhere. With no main window the move does nothing, and
 * a later trigger tries again.
 */
#include "consent/UMPMainWindowView.h"

#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIWindow.h"

UMPMainWindowView::UMPMainWindowView(platform::CGRect frame) : UIView(frame) {}

std::shared_ptr<UMPMainWindowView> UMPMainWindowView::make(platform::CGRect frame) {
    auto view = std::make_shared<UMPMainWindowView>(frame);
    // A strong capture would let the registered handler keep the view alive.
    std::weak_ptr<UMPMainWindowView> weakView = view;
    view->observer_ = platform::NotificationCenter::defaultCenter()->addObserver(
        platform::UIWindowDidBecomeKeyNotification, nullptr, nullptr, [weakView](const platform::Notification&) {
            if (auto strong = weakView.lock()) strong->moveToMainWindow();
        });
    return view;
}

void UMPMainWindowView::didMoveToWindow() {
    if (!window()) moveToMainWindow();
}

std::shared_ptr<platform::UIView> UMPMainWindowView::hitTest(platform::CGPoint, const platform::UIEvent*) {
    return nullptr;
}

void UMPMainWindowView::moveToMainWindow() {
    auto main = UMPMainWindow();
    if (!main) return;
    // Already lowest in the right window, so it is not inserted again.
    if (superview().get() == main.get() && !main->subviews().empty() && main->subviews().front().get() == this) return;
    main->insertSubviewAtIndex(sharedView(), 0);
}

std::shared_ptr<platform::UIWindow> UMPMainWindow() {
    auto application = platform::UIApplication::sharedApplication();
    if (auto key = application->keyWindow()) return key;
    // Before any window is key (early at launch) the delegate's window is the application's.
    auto delegate = application->delegate();
    return delegate ? delegate->window() : nullptr;
}

std::shared_ptr<UMPMainWindowView> UMPSharedMainWindowView() {
    // The heap-allocated pointer is never deleted, so the view is not destroyed during static
    // destruction at exit.
    static std::shared_ptr<UMPMainWindowView>* shared = [] {
        auto view = UMPMainWindowView::make({{-1, -1}, {1, 1}});
        view->setClipsToBounds(true);
        view->setAlpha(0.01);
        return new std::shared_ptr<UMPMainWindowView>(std::move(view));
    }();
    if ((*shared)->window() != UMPMainWindow() || !(*shared)->window()) (*shared)->moveToMainWindow();
    return *shared;
}
