#pragma once
// View controllers: a lazily loaded root view, child controllers, modal presentation and the
// appearance callbacks.
//
// Presentation contract:
//  - presentViewController is refused, with a line on standard error and without calling the
//    completion, when this controller (or the controller that would present) is already
//    presenting, is itself being dismissed, when the controller is already presented, or when
//    the presenter's view is not in a window. Children present through their topmost parent.
//  - A presentation asked of a presenter whose presented controller is being dismissed waits
//    for that dismissal to end (isBeingPresented and presentingViewController are set while it
//    waits) and then goes ahead, after the dismissal's completions; dismissing it while it waits
//    drops it.
//  - The presented view is added to the window at once, above everything, framed by its
//    presentation controller; isBeingPresented is true until the transition ends. Sheets and
//    popovers are opaque: a presented view without a background colour gets the system one.
//  - The transition ends on the next main-run-loop turn when not animated, and after
//    kTransitionDuration (0.35 s, on Clock) when animated. Then viewDidAppear runs and the
//    completion is called. An animated transition is drawn over that time: the view slides up
//    from the window's bottom edge (cover vertical) or fades in (cross-dissolve, popovers,
//    alerts), and an animated dismissal does the reverse before the view leaves the window;
//    custom presentations, flips and curls are not drawn.
//  - dismissViewControllerAnimated on a presenting controller dismisses what it presents (and
//    whatever that presents in turn); on a presented controller it asks its presenter. The
//    dismissed controllers are isBeingDismissed until the transition ends the same way; then
//    their views leave the window, the links are cleared and the completion runs. A
//    completion is always called exactly once, also when there is nothing to dismiss (next
//    turn) or a dismissal is already running (after it), including a dismissal that a
//    presenter further down takes over.
//  - Appearance: viewWillAppear/viewDidAppear and viewWillDisappear/viewDidDisappear bracket
//    each transition, with the animated flag given.
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIPresentationController.h"
#include "platform/ui/kit/UIResponder.h"

namespace platform {

class UIView;
class UIWindow;

enum class UIModalPresentationStyle {
    None = -1, Automatic = -2, FullScreen = 0, PageSheet = 1, FormSheet = 2, CurrentContext = 3,
    Custom = 4, OverFullScreen = 5, OverCurrentContext = 6, Popover = 7
};
enum class UIModalTransitionStyle { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };
enum class UIStatusBarStyle { Default = 0, LightContent = 1, DarkContent = 3 };

inline constexpr double kTransitionDuration = 0.35;

class UIViewController : public UIResponder {
public:
    UIViewController();
    ~UIViewController() override;
    template <typename T = UIViewController, typename... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }
    std::shared_ptr<UIViewController> sharedController() {
        return std::static_pointer_cast<UIViewController>(shared_from_this());
    }

    // The root view, loaded on first use (loadView, then viewDidLoad).
    std::shared_ptr<UIView> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(const std::shared_ptr<UIView>& view);
    virtual void loadView();
    virtual void viewDidLoad() {}
    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }

    // Appearance and layout callbacks.
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    // Forwards to the children by default.
    virtual void viewWillTransitionToSize(CGSize size);

    // Children.
    const std::vector<std::shared_ptr<UIViewController>>& childViewControllers() const { return children_; }
    std::shared_ptr<UIViewController> parentViewController() const { return parent_.lock(); }
    void addChildViewController(const std::shared_ptr<UIViewController>& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(UIViewController* parent) {}
    virtual void didMoveToParentViewController(UIViewController* parent) {}

    // Presentation.
    void presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                               std::function<void()> completion = nullptr);
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
    std::shared_ptr<UIViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<UIViewController> presentingViewController() const { return presenting_.lock(); }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    UIModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(UIModalPresentationStyle s);
    UIModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(UIModalTransitionStyle s) { transitionStyle_ = s; }
    // Present only for the popover style (nullptr otherwise).
    std::shared_ptr<UIPopoverPresentationController> popoverPresentationController();
    // Present for sheet styles (nullptr otherwise).
    std::shared_ptr<UISheetPresentationController> sheetPresentationController();
    CGSize preferredContentSize() const { return preferredContentSize_; }
    void setPreferredContentSize(CGSize s) { preferredContentSize_ = s; }
    bool isModalInPresentation() const { return modalInPresentation_; }
    void setModalInPresentation(bool v) { modalInPresentation_ = v; }

    // Orientation and status bar.
    virtual UIInterfaceOrientationMask supportedInterfaceOrientations() const;
    virtual bool shouldAutorotate() const { return true; }
    virtual UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const;
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual UIStatusBarStyle preferredStatusBarStyle() const { return UIStatusBarStyle::Default; }
    virtual bool prefersHomeIndicatorAutoHidden() const { return false; }
    void setNeedsStatusBarAppearanceUpdate() { statusBarUpdates_++; }
    size_t statusBarAppearanceUpdateCount() const { return statusBarUpdates_; }

    std::shared_ptr<UIResponder> nextResponder() const override;

    // Internal: window and presentation plumbing.
    void beginAppearance(bool animated);
    void endAppearance(bool animated);
    void layoutPresentedView();

private:
    std::shared_ptr<UIPresentationController> presentationController();
    std::shared_ptr<UIViewController> presenterForPresentation();
    void beginPresentation(const std::shared_ptr<UIViewController>& controller, bool animated,
                           std::function<void()> completion);
    void presentWaitingControllers();
    void finishDismissal(bool animated, const std::shared_ptr<UIViewController>& leaving);
    static void afterTransition(bool animated, std::function<void()> block);

    std::shared_ptr<UIView> view_;
    std::string title_;
    std::vector<std::shared_ptr<UIViewController>> children_;
    std::weak_ptr<UIViewController> parent_;
    std::shared_ptr<UIViewController> presented_;
    std::weak_ptr<UIViewController> presenting_;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    std::vector<std::function<void()>> dismissCompletions_;
    struct WaitingPresentation {
        std::shared_ptr<UIViewController> controller;
        bool animated;
        std::function<void()> completion;
    };
    std::vector<WaitingPresentation> waitingPresentations_;
    UIModalPresentationStyle presentationStyle_ = UIModalPresentationStyle::Automatic;
    UIModalTransitionStyle transitionStyle_ = UIModalTransitionStyle::CoverVertical;
    std::shared_ptr<UIPresentationController> presentationController_;
    CGSize preferredContentSize_{};
    bool modalInPresentation_ = false;
    size_t statusBarUpdates_ = 0;
};

}  // namespace platform
