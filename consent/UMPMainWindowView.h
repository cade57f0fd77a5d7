#pragma once
// The hidden home of consent forms that are loading: a 1 x 1 point view at (-1, -1), clipping,
// almost transparent, kept as the lowest subview of the main window so that a page can load and
// lay out before it is shown. It never takes a touch. When another window becomes key it moves
// there; UMPSharedMainWindowView() also puts it back into the current main window, since a
// window can become key without that notification.
// Main thread only.

#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UIView.h"

namespace platform {
class UIWindow;
}

class UMPMainWindowView : public platform::UIView {
public:
    explicit UMPMainWindowView(platform::CGRect frame);
    static std::shared_ptr<UMPMainWindowView> make(platform::CGRect frame);

    void didMoveToWindow() override;
    std::shared_ptr<platform::UIView> hitTest(platform::CGPoint point, const platform::UIEvent* event) override;
    // Inserts this view at index 0 of the main window (when there is one and it is elsewhere).
    void moveToMainWindow();

private:
    platform::NotificationCenter::ObserverToken observer_;
};

// The application's key window, else its delegate's window, else none.
std::shared_ptr<platform::UIWindow> UMPMainWindow();

// The one main-window view of the process, created on first use, in the main window.
std::shared_ptr<UMPMainWindowView> UMPSharedMainWindowView();
