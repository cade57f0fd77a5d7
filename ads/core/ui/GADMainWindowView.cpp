/*
 * Creates one hidden host for views that need a window, and keeps it in a static pointer. The host
 * is either a bare window or a tiny view inside the main window. In the second form, a new key
 * window and removal from a window both lead to moveToMainWindow, which puts the view back at the
 * bottom.
 */
#include "ads/core/ui/GADMainWindowView.h"

#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADMainWindow.h"
#include "platform/ui/kit/UIWindow.h"

namespace {

std::shared_ptr<platform::UIView>& placeholder() {
    static std::shared_ptr<platform::UIView> view;
    return view;
}

}  // namespace

GADMainWindowView::GADMainWindowView(platform::CGRect frame) : UIView(frame) {}

void GADMainWindowView::observeKeyWindowChanges() {
    // Weak, because the handler is registered through this view's own member and must not keep the
    // view alive.
    std::weak_ptr<GADMainWindowView> weakSelf = std::static_pointer_cast<GADMainWindowView>(sharedView());
    observers_.addObserverForName(platform::UIWindowDidBecomeKeyNotification, GADObserverCollection::allObjects(),
                                  nullptr, [weakSelf](const GADNotification&) {
                                      if (auto self = weakSelf.lock()) self->moveToMainWindow();
                                  });
}

void GADMainWindowView::didMoveToWindow() {
    // Inserting the view calls this method again with a window set, so the test keeps the move
    // from repeating itself.
    if (!window()) moveToMainWindow();
}

std::shared_ptr<platform::UIView> GADMainWindowView::hitTest(platform::CGPoint, const platform::UIEvent*) {
    return nullptr;
}

void GADMainWindowView::moveToMainWindow() {
    if (auto mainWindow = GADMainWindow()) mainWindow->insertSubviewAtIndex(sharedView(), 0);
}

std::shared_ptr<platform::UIView> GADInstallMainWindowView() {
    auto& view = placeholder();
    if (view) return view;
    if (GADSettings::sharedInstance()->boolForKey("gads:hidden_placeholder_window:enabled")) {
        view = std::make_shared<platform::UIWindow>();
        return view;
    }
    // The frame runs from -1 to 0 on both axes, just outside the window's top left corner, and
    // clipping keeps larger parked content from showing.
    auto host = std::make_shared<GADMainWindowView>(platform::CGRect{{-1, -1}, {1, 1}});
    host->setClipsToBounds(true);
    host->setAlpha(0.01);
    host->observeKeyWindowChanges();
    host->moveToMainWindow();
    view = host;
    return view;
}

std::shared_ptr<platform::UIView> GADInstalledMainWindowView() { return placeholder(); }
