#pragma once
// Hosts a declarative view in a view controller: evaluates the description, lays it out with
// the stack layout engine inside the view's safe area, and keeps a UIKit view for every
// element (labels for text, image views, buttons, plain views for stacks and shapes, the
// wrapped view of representables), reused by place in the tree.
//
// Contract:
//  - update() renders now; a state change (State, Published through a StateObject) schedules
//    one render on the next main-queue turn; changes made in withAnimation, and values watched
//    by .animation(...) that changed, animate frame, opacity and transform changes of the
//    views concerned with Core Animation; a view such a change inserts fades in with the same
//    curve and duration (its own frame is final at once; it does not repeat).
//  - Each transaction animates what it changed with its own animation: when a component's
//    state changes under another animation (or none) than the changes already waiting, those
//    are rendered first, at once, with theirs. Within a component whose state changed under an
//    animation, that animation drives its views (an .animation(...) inside it still overrides).
//  - Scale and rotation animate their factors and their angle (a full turn turns), not the
//    matrix they make.
//  - A view whose place goes away (or is taken by a view of another kind) under an animation
//    is drawn once more from its last state, fades out with that animation (not repeating)
//    and is removed when the fade ends; without an animation it is removed at once.
//  - After each render, in tree order: onDisappear of places that went away, onAppear of new
//    places, then .task blocks of new places (submitted to the main queue), then onChange
//    actions whose value differs from the previous render.
//  - Sheets: when a sheet's binding is true, a HostingController with its content is presented
//    (page sheet, animated, its detents from .presentationDetents in the content); when the
//    binding turns false it is dismissed and onDismiss runs after the dismissal.
//    dismissPresentedSheet() is the interactive dismissal (it sets the binding false).
//  - Alerts: a UIAlertController with one action per button; choosing one sets the binding
//    false and then runs the button's action.
//  - Asynchronous images load through the image loader (setImageLoader; the default reads
//    file:// URLs and fails others); the loader must call back on the main queue.
//  - Buttons are named for the terminal and tests by their accessibility identifier, else the
//    text of their label (texts joined by spaces), else their symbol's name.
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/declarative/ElementTree.h"
#include "platform/ui/declarative/View.h"
#include "platform/ui/kit/UIAlertController.h"
#include "platform/ui/kit/UIViewController.h"

namespace platform::declarative {

class HostingController : public UIViewController, public ExpansionContext {
public:
    using ImageLoader =
        std::function<void(const std::string& url, std::function<void(std::shared_ptr<UIImage>)> completion)>;

    explicit HostingController(View root);
    ~HostingController() override;

    void setRootView(View root);
    void update();
    void setNeedsUpdate(std::optional<Animation> animation = std::nullopt);
    size_t renderCount() const { return renderCount_; }
    // The animation the last render ran with, if any.
    std::optional<Animation> lastRenderAnimation() const { return lastAnimation_; }

    // The UIKit view of the element with that accessibility identifier (the outermost one).
    std::shared_ptr<UIView> viewWithIdentifier(const std::string& id) const;
    // Its frame in window coordinates (in the host's view when not in a window).
    std::optional<CGRect> frameOfIdentifier(const std::string& id) const;
    // The presented sheet's host, if a sheet is up.
    std::shared_ptr<HostingController> presentedSheet() const;
    std::shared_ptr<UIAlertController> presentedAlert() const;
    // Interactive dismissal of the sheet (as a swipe down would).
    bool dismissPresentedSheet();
    // Detents the content asked for (.presentationDetents), if any.
    const std::vector<UISheetDetent>& requestedDetents() const { return detents_; }

    static void setImageLoader(ImageLoader loader);

    // UIViewController.
    void loadView() override;
    void viewDidLayoutSubviews() override;
    bool prefersStatusBarHidden() const override { return statusBarHidden_; }

    // ExpansionContext.
    std::shared_ptr<Component> component(const std::string& path, const Node& node) override;
    AsyncImagePhase asyncImagePhase(const std::string& path, const std::string& url) override;
    CGRect windowBounds() const override;
    UIEdgeInsets windowSafeArea() const override;

private:
    struct Slot {
        std::shared_ptr<UIView> view;
        NodeKind kind = NodeKind::Empty;
        std::shared_ptr<void> coordinator;
        const void* representableType = nullptr;
        // The scale and rotation (radians) last given, as declared: a matrix cannot tell a full
        // turn from none.
        CGSize scale{1, 1};
        double rotation = 0;
    };
    struct AsyncState {
        std::string url;
        AsyncImagePhase phase;
    };
    struct ActiveSheet {
        std::string key;
        std::shared_ptr<HostingController> host;
        std::optional<Binding<bool>> binding;
        std::function<void()> onDismiss;
    };
    struct ActiveAlert {
        std::string key;
        std::shared_ptr<UIAlertController> alert;
    };
    // Whether a view is new under an animated change, and so fades in.
    enum class Insertion { None, Animated };
    // A view that is leaving: its slots (and components) are kept until its fade ends.
    struct Leaving {
        std::shared_ptr<const Element> old;
        CGPoint parentOrigin{};
        Animation animation;
        std::map<std::string, Slot> slots;
        std::map<std::string, std::shared_ptr<Component>> components;
    };
    std::shared_ptr<UIView> reconcile(Element& element, const std::optional<Animation>& animation,
                                      const std::map<std::string, Value>& previousAnimationValues, bool insideInserted);
    void applyAttributes(Element& element, Slot& slot, const std::optional<Animation>& animation, Insertion insertion);
    void finishAttributes(Element& element, UIView& view);
    // The animation that drives an element's changes and its children's, given its parent's.
    std::optional<Animation> animationFor(const Element& element, std::optional<Animation> inherited,
                                          const std::map<std::string, Value>& previousAnimationValues) const;
    void noteAnimations(const Element& element, const std::optional<Animation>& inherited,
                        const std::map<std::string, Value>& previousAnimationValues);
    void componentInvalidated(const std::string& path, std::optional<Animation> animation);
    void findLeaving(const std::shared_ptr<Element>& old, CGPoint origin, const std::map<std::string, const Element*>& now,
                     std::vector<Leaving>& out);
    void letLeave(Leaving leaving, const std::map<std::string, Value>& previousAnimationValues,
                  const std::map<std::string, std::pair<std::type_index, std::shared_ptr<Component>>>& previousComponents);
    void collect(Element& element, std::vector<Element*>& out);
    void updatePresentations(const std::vector<Element*>& elements);
    std::shared_ptr<UIViewController> topPresenter();

    View root_;
    std::map<std::string, Slot> slots_;
    std::map<std::string, std::pair<std::type_index, std::shared_ptr<Component>>> components_;
    std::set<std::string> seenComponents_;
    std::map<std::string, AsyncState> images_;
    std::set<std::string> appeared_;
    std::map<std::string, std::vector<std::function<void()>>> disappearActions_;
    std::map<std::string, std::vector<Value>> changeValues_;
    std::map<std::string, Value> animationValues_;
    std::optional<ActiveSheet> sheet_;
    std::optional<ActiveAlert> alert_;
    std::vector<UISheetDetent> detents_;
    std::shared_ptr<Element> tree_;
    bool updateScheduled_ = false;
    std::optional<Animation> pendingAnimation_;
    // Whether components' state changes wait for the next render, and under which animations.
    bool statePending_ = false;
    std::map<std::string, Animation> pendingComponentAnimations_;
    // Of the render under way: the animations of components that changed, and the animation
    // each element passes on to its children.
    std::map<std::string, Animation> componentAnimations_;
    std::map<std::string, std::optional<Animation>> childAnimations_;
    // Views fading out, by a number of their own, until their fade ends.
    std::map<uint64_t, Leaving> leaving_;
    uint64_t nextLeaving_ = 1;
    std::optional<Animation> lastAnimation_;
    size_t renderCount_ = 0;
    CGSize lastSize_{-1, -1};
    bool statusBarHidden_ = false;
    bool rendering_ = false;
};

}  // namespace platform::declarative
