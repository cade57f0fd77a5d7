/*
 * Drives a controller's life on screen: it loads the root view on demand, keeps the tree of
 * children, and shows and removes modal controllers. A presentation climbs to the topmost parent,
 * passes the checks there and then either starts or joins a waiting list; a dismissal marks the
 * chain of presented controllers, and a delayed block takes that chain apart. The presenter owns
 * what it presents through presented_, while parent_ and presenting_ are weak, so these links form
 * no ownership cycle. beingPresented_ and beingDismissed_ are shared by these steps and decide
 * what a late block may still do.
 */
#include "platform/ui/kit/UIViewController.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/animation/CAAnimation.h"
#include "platform/ui/animation/CALayer.h"
#include "platform/ui/kit/TouchHold.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"

namespace platform {

namespace {
// Decides whether the presenter gets disappearance and appearance callbacks of its own. Under the
// other styles it counts as still on screen and hears nothing.
bool coversPresenter(UIModalPresentationStyle s) {
    return s == UIModalPresentationStyle::FullScreen || s == UIModalPresentationStyle::CurrentContext;
}
// The two Over styles and Custom are left out, so a clear background under those still lets the
// presenter show through.
bool isCard(UIModalPresentationStyle s) {
    using S = UIModalPresentationStyle;
    return s == S::Automatic || s == S::PageSheet || s == S::FormSheet || s == S::Popover;
}
bool isPad() { return UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiom::Pad; }

// What a person sees of an animated transition: the presented view slides in from the window's
// bottom edge (a cover, the default, sheets included) or fades in (a cross-dissolve, and
// popovers), and its dismissal does the reverse, the view leaving the window once out of sight.
// Only what is drawn moves: the model values stay where the controller put them, so layout, hit
// testing and the controller's own animations of its view are left alone. Flips and curls are
// not drawn: the view comes and goes at the transition's end.
constexpr const char* kTransitionAnimationKey = "presentation.transition";

void animateTransition(const UIViewController& controller, UIView& view, const UIWindow& window, bool in) {
    using S = UIModalPresentationStyle;
    using T = UIModalTransitionStyle;
    const S style = controller.modalPresentationStyle();
    if (style == S::Custom) return;
    const T transition = style == S::Popover ? T::CrossDissolve : controller.modalTransitionStyle();
    std::shared_ptr<CABasicAnimation> animation;
    if (transition == T::CoverVertical) {
        // From below the window's bottom edge, wherever the view's top lies.
        const CGRect frame = view.convertRectToView(view.bounds(), nullptr);
        // With a window 800 high and a view whose top is at 60, the offset is 740. A top already
        // past the edge, say 900, would give -100; the clamp makes that 0, so the view is not
        // moved upwards.
        const CGPoint below{0, std::max(0.0, window.bounds().size.height - frame.origin.y)};
        animation = CABasicAnimation::animationWithKeyPath("position");
        // Additive values are offsets from the layer's own position, so {0, 0} means its resting
        // place and the frame need not be known here.
        animation->setAdditive(true);
        animation->setFromValue(in ? below : CGPoint{0, 0});
        animation->setToValue(in ? CGPoint{0, 0} : below);
    } else if (transition == T::CrossDissolve) {
        // The fade ends at, or starts from, the view's own opacity: a view set to 0.5 goes from 0
        // to 0.5 and does not flash up to 1.
        const double opacity = view.layer()->opacity();
        animation = CABasicAnimation::animationWithKeyPath("opacity");
        animation->setFromValue(in ? 0.0 : opacity);
        animation->setToValue(in ? opacity : 0.0);
    } else {
        return;
    }
    animation->setDuration(kTransitionDuration);
    animation->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut));
    if (!in) {
        // Out of sight until the dismissal takes the view out of the window.
        animation->setFillMode(kCAFillModeForwards);
        animation->setRemovedOnCompletion(false);
    }
    // Both directions share one key, so a dismissal that starts during the entrance replaces that
    // animation instead of running beside it.
    view.layer()->addAnimation(animation, kTransitionAnimationKey);
}
}  // namespace

UIViewController::UIViewController() = default;

// The view can outlive its controller when something else still holds it, so its link back is
// cleared here.
UIViewController::~UIViewController() {
    if (view_) view_->viewController_.reset();
}

// view_ is set before viewDidLoad runs, so an override of that may call view() freely. An override
// of loadView must call setView first: until then view_ is null and view() would start loading
// again.
std::shared_ptr<UIView> UIViewController::view() {
    if (!view_) {
        loadView();
        // An override of loadView that sets nothing still ends up with a plain view of the
        // screen's size.
        if (!view_) setView(std::make_shared<UIView>(UIScreen::mainScreen()->bounds()));
        viewDidLoad();
    }
    return view_;
}

// Keeps the two-way link in step: the old view lets go of this controller before the new one takes
// it. Passing null unloads the view, and the next view() loads it again. The controller must
// already be owned by a shared_ptr, so this cannot be called from a constructor.
void UIViewController::setView(const std::shared_ptr<UIView>& view) {
    if (view_) view_->viewController_.reset();
    view_ = view;
    if (view_) view_->viewController_ = sharedController();
}

void UIViewController::loadView() { setView(std::make_shared<UIView>(UIScreen::mainScreen()->bounds())); }

// An override that does not call this version cuts off its children and whatever it presents from
// the news of the new size.
void UIViewController::viewWillTransitionToSize(CGSize size) {
    for (auto& c : children_) c->viewWillTransitionToSize(size);
    if (presented_) presented_->viewWillTransitionToSize(size);
}

// The child leaves its old parent before it hears of the new one. As is usual in UIKit,
// didMoveToParentViewController with the new parent is left to the caller; the call with null
// comes from the removal.
void UIViewController::addChildViewController(const std::shared_ptr<UIViewController>& child) {
    if (!child || child.get() == this) return;
    if (child->parentViewController().get() == this) return;
    child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = sharedController();
}

void UIViewController::removeFromParentViewController() {
    auto parent = parentViewController();
    if (!parent) return;
    // The parent's list may hold the last reference, and erasing it would destroy this controller
    // in the middle of the method.
    auto keep = sharedController();
    auto& c = parent->children_;
    c.erase(std::remove(c.begin(), c.end(), keep), c.end());
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

// The cached presentation controller belongs to the old style, so it is dropped together with any
// settings made on it. Choose the style first and configure the sheet or popover afterwards.
void UIViewController::setModalPresentationStyle(UIModalPresentationStyle s) {
    presentationStyle_ = s;
    presentationController_.reset();
}

// Created on first request and cached, so what a caller configures before presenting is still
// there when the frame is worked out.
std::shared_ptr<UIPopoverPresentationController> UIViewController::popoverPresentationController() {
    if (presentationStyle_ != UIModalPresentationStyle::Popover) return nullptr;
    auto p = std::dynamic_pointer_cast<UIPopoverPresentationController>(presentationController_);
    if (!p) {
        p = std::make_shared<UIPopoverPresentationController>();
        p->presented_ = sharedController();
        presentationController_ = p;
    }
    return p;
}

std::shared_ptr<UISheetPresentationController> UIViewController::sheetPresentationController() {
    using S = UIModalPresentationStyle;
    const bool sheet = presentationStyle_ == S::Automatic || presentationStyle_ == S::PageSheet ||
                       presentationStyle_ == S::FormSheet;
    if (!sheet) return nullptr;
    auto p = std::dynamic_pointer_cast<UISheetPresentationController>(presentationController_);
    if (!p) {
        p = std::make_shared<UISheetPresentationController>();
        p->presented_ = sharedController();
        presentationController_ = p;
    }
    // Refreshed on each call, also for a cached controller, so the card layout follows the current
    // device idiom.
    p->setPadCard(isPad());
    return p;
}

std::shared_ptr<UIPresentationController> UIViewController::presentationController() {
    using S = UIModalPresentationStyle;
    if (auto sheet = sheetPresentationController()) return sheet;
    if (presentationStyle_ == S::Popover) {
        if (isPad()) return popoverPresentationController();
        // A popover on the phone adapts to a sheet.
        auto sheet = std::make_shared<UISheetPresentationController>();
        sheet->presented_ = sharedController();
        return sheet;
    }
    auto plain = std::make_shared<UIPresentationController>();
    plain->presented_ = sharedController();
    return plain;
}

// For a child inside a container inside another container, the outermost one presents, so the link
// is kept in one place for the whole family.
std::shared_ptr<UIViewController> UIViewController::presenterForPresentation() {
    auto top = sharedController();
    while (auto p = top->parentViewController()) top = p;
    return top;
}

// Even without animation the block runs on a later turn, so the code that follows a present or
// dismiss call finishes before viewDidAppear and the completion run.
void UIViewController::afterTransition(bool animated, std::function<void()> block) {
    if (animated) {
        Timer::scheduled(kTransitionDuration, false, [block](Timer&) { block(); });
    } else {
        DispatchQueue::main()->async(std::move(block));
    }
}

// The window calls this from its own layout, so a presented view gets a new frame when the
// window's size or safe area changes. A view outside a window has nothing to be measured against
// and is left alone.
void UIViewController::layoutPresentedView() {
    if (!view_) return;
    auto window = view_->window();
    if (!window) return;
    view_->setFrame(presentationController()->frameOfPresentedViewInContainer(window->bounds(),
                                                                              window->safeAreaInsets()));
}

void UIViewController::presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                                             std::function<void()> completion) {
    if (!controller) return;
    auto presenter = presenterForPresentation();
    if (presenter->beingDismissed_) {
        // It would be swept away with its presenter, and its handlers never run.
        std::fprintf(stderr, "Attempt to present a view controller on a view controller which is being dismissed.\n");
        return;
    }
    if (presenter->presented_ && !presenter->presented_->beingDismissed_) {
        std::fprintf(stderr, "Attempt to present a view controller on a view controller which is already presenting.\n");
        return;
    }
    // A controller in the waiting list has its presenter link set as well, so presenting it a
    // second time is refused here too.
    if (controller->presentingViewController() || controller == presenter) {
        std::fprintf(stderr, "Application tried to present a view controller that is already presented.\n");
        return;
    }
    // isViewLoaded comes first so that the check itself does not load the presenter's view.
    if (!presenter->isViewLoaded() || !presenter->view()->window()) {
        std::fprintf(stderr, "Attempt to present a view controller whose presenter's view is not in the window hierarchy.\n");
        return;
    }
    if (presenter->presented_) {
        // What the presenter shows is on its way out: this one follows once it has gone.
        controller->presenting_ = presenter;
        controller->beingPresented_ = true;
        // The entry owns the controller while it waits, since the presenter's presented_ still
        // points at the one that is leaving.
        presenter->waitingPresentations_.push_back({controller, animated, std::move(completion)});
        return;
    }
    presenter->beginPresentation(controller, animated, std::move(completion));
}

// Runs after presentViewController's checks, so the presenter's view is in a window and presented_
// is free. The links are set before controller->view() loads the view, which lets viewDidLoad see
// its presenter.
void UIViewController::beginPresentation(const std::shared_ptr<UIViewController>& controller, bool animated,
                                         std::function<void()> completion) {
    auto window = view()->window();
    presented_ = controller;
    controller->presenting_ = sharedController();
    controller->beingPresented_ = true;
    auto v = controller->view();
    v->setFrame(controller->presentationController()->frameOfPresentedViewInContainer(window->bounds(),
                                                                                     window->safeAreaInsets()));
    // A sheet or popover is a card of its own: what lies under it does not show through.
    if (isCard(controller->presentationStyle_) && !(v->backgroundColor() && v->backgroundColor()->alpha > 0.01))
        v->setBackgroundColor(UIColor::systemBackground());
    // Read once and carried into the block below, so the presenter's viewDidDisappear matches the
    // viewWillDisappear it got, even if the style changes during the transition.
    const bool covers = coversPresenter(controller->presentationStyle_);
    controller->viewWillAppear(animated);
    if (covers) viewWillDisappear(animated);
    window->addSubview(v);
    // Has to follow addSubview, because the slide's distance is measured from the view's place in
    // the window.
    if (animated) animateTransition(*controller, *v, *window, true);
    // Weak references keep a pending timer from prolonging the life of a controller or window that
    // is otherwise gone.
    std::weak_ptr<UIViewController> weakController = controller, weakPresenter = sharedController();
    // While touches are held, new ones hit no view in this window. The block below makes the
    // matching end call, so the two must stay paired.
    beginHoldingTouches(*window);
    std::weak_ptr<UIWindow> weakWindow = window;
    afterTransition(animated, [weakController, weakPresenter, weakWindow, animated, covers, completion] {
        if (auto w = weakWindow.lock()) endHoldingTouches(*w);
        auto c = weakController.lock();
        // The flag is already false if a dismissal finished first. Present with animation at 0 s
        // and dismiss without it at 0.1 s: the block at 0.35 s skips the appearance callbacks but
        // still calls the completion.
        if (c && c->beingPresented_) {
            c->beingPresented_ = false;
            c->viewDidAppear(animated);
            if (auto p = weakPresenter.lock(); p && covers) p->viewDidDisappear(animated);
        }
        if (completion) completion();
    });
}

void UIViewController::presentWaitingControllers() {
    // The list is emptied before the loop. A dismissal made during the loop therefore finds no
    // entry to erase, but it clears the two links tested below, and that drops the controller.
    auto waiting = std::move(waitingPresentations_);
    waitingPresentations_.clear();
    for (auto& w : waiting) {
        // Still waiting unless something dismissed it meanwhile.
        if (w.controller->presentingViewController().get() != this || !w.controller->beingPresented_) continue;
        // presentViewController refuses a controller that has a presenter, so the marks of waiting
        // are removed first. With two waiting, the first is shown and the second is refused as the
        // presenter is busy again.
        w.controller->presenting_.reset();
        w.controller->beingPresented_ = false;
        presentViewController(w.controller, w.animated, std::move(w.completion));
    }
}

void UIViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    if (!presented_) {
        auto presenter = presentingViewController();
        if (presenter && presenter->presented_.get() != this) {
            // Still waiting to be shown: it never will be.
            auto& waiting = presenter->waitingPresentations_;
            std::erase_if(waiting, [this](const WaitingPresentation& w) { return w.controller.get() == this; });
            presenting_.reset();
            beingPresented_ = false;
            if (completion) DispatchQueue::main()->async(std::move(completion));
        } else if (presenter) {
            // The presenter's presented_ is this controller, so the call takes the main path there
            // and does not come back.
            presenter->dismissViewControllerAnimated(animated, std::move(completion));
        } else if (completion) {
            DispatchQueue::main()->async(std::move(completion));
        }
        return;
    }
    // Stored before the test for a running dismissal, so a second call's completion joins the list
    // and runs when the first dismissal ends.
    if (completion) dismissCompletions_.push_back(std::move(completion));
    if (presented_->beingDismissed_) return;
    std::vector<std::shared_ptr<UIViewController>> chain;
    for (auto c = presented_; c; c = c->presented_) chain.push_back(c);
    auto window = view_ ? view_->window() : nullptr;
    // Innermost first: if A presents B and B presents C, the chain is B, C and the callbacks reach
    // C before B.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // One already leaving on its own was told so when its own dismissal began.
        if ((*it)->beingDismissed_) continue;
        (*it)->beingDismissed_ = true;
        (*it)->viewWillDisappear(animated);
        if (animated && window && (*it)->view_ && (*it)->view_->window() == window)
            animateTransition(**it, *(*it)->view_, *window, false);
    }
    if (coversPresenter(presented_->presentationStyle_)) viewWillAppear(animated);
    // Remembers which controller this dismissal is about, so a late block cannot end a different
    // one.
    std::weak_ptr<UIViewController> weakSelf = sharedController(), leaving = presented_;
    if (window) beginHoldingTouches(*window);
    std::weak_ptr<UIWindow> weakWindow = window;
    afterTransition(animated, [weakSelf, leaving, weakWindow, animated] {
        if (auto w = weakWindow.lock()) endHoldingTouches(*w);
        if (auto self = weakSelf.lock()) self->finishDismissal(animated, leaving.lock());
    });
}

void UIViewController::finishDismissal(bool animated, const std::shared_ptr<UIViewController>& leaving) {
    // A dismissal that a presenter further down already finished, with everything above it.
    if (!leaving || presented_ != leaving || !leaving->beingDismissed_) return;
    // Rebuilt here because an inner dismissal may have ended meanwhile and shortened the chain.
    // Its strong references also keep the controllers alive while the presented_ links that own
    // them are cleared.
    std::vector<std::shared_ptr<UIViewController>> chain;
    for (auto c = presented_; c; c = c->presented_) chain.push_back(c);
    const bool covers = coversPresenter(presented_->presentationStyle_);
    // Completions of dismissals that began inside the chain end with this one, innermost first.
    std::vector<std::function<void()>> completions;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        auto& c = *it;
        if (c->view_) {
            c->view_->removeFromSuperview();
            // A controller shown again comes in afresh.
            c->view_->layer()->removeAnimationForKey(kTransitionAnimationKey);
        }
        // Flags and links are cleared before viewDidDisappear, so an override sees itself as no
        // longer presented.
        c->beingDismissed_ = false;
        c->beingPresented_ = false;
        c->presenting_.reset();
        c->presented_.reset();
        c->viewDidDisappear(animated);
        for (auto& f : c->dismissCompletions_) completions.push_back(std::move(f));
        c->dismissCompletions_.clear();
    }
    // The place is freed before viewDidAppear and the completions, so any of them may present
    // something new at once.
    presented_.reset();
    if (covers) viewDidAppear(animated);
    for (auto& f : dismissCompletions_) completions.push_back(std::move(f));
    dismissCompletions_.clear();
    // They run from a local list, so a completion that starts another dismissal adds to a fresh
    // dismissCompletions_ and does not disturb this loop.
    for (auto& f : completions) f();
    // Presentations waiting on the ones that left: refused now for those out of the window.
    for (auto& c : chain) c->presentWaitingControllers();
    // Comes last, so a completion that has just presented something wins and the waiting
    // controller is refused.
    presentWaitingControllers();
}

UIInterfaceOrientationMask UIViewController::supportedInterfaceOrientations() const {
    return isPad() ? UIInterfaceOrientationMaskAll : UIInterfaceOrientationMaskAllButUpsideDown;
}

UIInterfaceOrientation UIViewController::preferredInterfaceOrientationForPresentation() const {
    return UIInterfaceOrientation::Portrait;
}

// With its view in a hierarchy the chain follows the superview, which for a root or presented view
// is the window. Parent and presenter serve as fallbacks when there is no superview.
std::shared_ptr<UIResponder> UIViewController::nextResponder() const {
    if (view_)
        if (auto s = view_->superview()) return s;
    if (auto p = parent_.lock()) return p;
    return presenting_.lock();
}

void UIViewController::beginAppearance(bool animated) { viewWillAppear(animated); }
void UIViewController::endAppearance(bool animated) { viewDidAppear(animated); }

}  // namespace platform
