#pragma once
// A view whose pixels come from a toolkit widget of its own (a web page) rather than from its
// layer. Such views register here; a desktop window that shows the view's window takes the
// widget into itself and places it over its picture at the view's frame, so the widget draws and
// animates itself (presses reach it through its view's touches, see DesktopWindow.h). A widget no
// desktop window shows stays with its owner (offscreen).
//
// Views whose pixels a widget draws show them in snapshots too (UIView::snapshotViewAfterScreenUpdates).
//
// Contract: main thread only. The registry holds its widgets weakly; an owner removes its widget
// before the widget goes. A window that lets go of a widget calls widgetReleased() once the
// widget has no parent any more.

#include <memory>
#include <vector>

#include "platform/ui/animation/CGImage.h"

namespace platform {

class UIView;
class UIWindow;

class EmbeddedWidget {
public:
    virtual ~EmbeddedWidget() = default;
    // The view the widget stands for (null once it is gone).
    virtual std::shared_ptr<UIView> embeddedView() const = 0;
    // The toolkit's widget (a GtkWidget*), kept alive by its owner.
    virtual void* toolkitWidget() const = 0;
    // The window let go of the widget: the owner takes it back offscreen.
    virtual void widgetReleased() = 0;

    // What the widget last drew over its view's bounds, without waiting for it to draw again:
    // offscreen, what its window kept; in a desktop window, the widget painting again what it
    // holds (a page: the last frame its engine handed over). Straight RGBA at the widget's scale;
    // null when nothing was drawn, or while it is not shown in a desktop window.
    std::shared_ptr<const CGImage> drawnPixels() const;

    // The UIWindows a started desktop window shows. A widget whose view enters one of them is
    // taken at that window's next frame: its owner need not show it offscreen meanwhile, and
    // should not, as a page that drew offscreen and is then moved into the window may blend
    // its engine's next frame over its last one.
    static void setShownOnDesktop(const std::weak_ptr<UIWindow>& window, bool shown);
    static bool shownOnDesktop(const UIWindow& window);

    static void add(const std::shared_ptr<EmbeddedWidget>& widget);
    static void remove(const EmbeddedWidget& widget);
    // Every registered widget still alive, in registration order.
    static std::vector<std::shared_ptr<EmbeddedWidget>> all();
};

}  // namespace platform
