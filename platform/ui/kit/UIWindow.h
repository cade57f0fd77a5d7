#pragma once
// A window: the root of a view tree, shown on the screen of its window scene.
//
// Contract:
//  - Its layer is a render root once it is visible (makeKeyAndVisible or setHidden(false)),
//    so its layers get presentation layers at the next commit.
//  - The root view controller's view fills the window; views of presented controllers are
//    added above it (see UIViewController).
//  - Safe-area insets come from the device profile for the scene's interface orientation
//    (see UIDevice); setSafeAreaInsets overrides them (tests).
//  - Synthetic touches: beginTouch hit-tests the point (window coordinates), then every touch
//    of the sequence goes to the recognizers collected for it and to its hit view (see
//    UIGestureRecognizer). Several touches may be down at once: a touch that begins while
//    others are down joins their sequence, adding the recognizers of its own hit view that
//    the sequence lacks, and each event lists every touch of the sequence (allTouches). The
//    sequence ends when its last touch ends or is cancelled. A touch that begins within 0.35 s
//    and 10 points of the previous touch's end counts as the next tap of a series (tapCount).
//  - One key window in the application. makeKeyWindow on a window that is not key posts
//    "UIWindowDidResignKeyNotification" for the window that was key, then
//    "UIWindowDidBecomeKeyNotification" for itself, each with that window as object; by then
//    the application's key window is already the new one. Making the key window key again
//    posts nothing.
//  - A window starts hidden. Showing it (setHidden(false), makeKeyAndVisible) posts
//    "UIWindowDidBecomeVisibleNotification", hiding it "UIWindowDidBecomeHiddenNotification",
//    with the window as object, after the change.
// Main thread only.

#include <memory>
#include <optional>

#include "platform/ui/kit/UIView.h"

namespace platform {

class UIWindowScene;
class UIViewController;

inline constexpr const char* UIWindowDidBecomeKeyNotification = "UIWindowDidBecomeKeyNotification";
inline constexpr const char* UIWindowDidResignKeyNotification = "UIWindowDidResignKeyNotification";
inline constexpr const char* UIWindowDidBecomeVisibleNotification = "UIWindowDidBecomeVisibleNotification";
inline constexpr const char* UIWindowDidBecomeHiddenNotification = "UIWindowDidBecomeHiddenNotification";

class UIWindow : public UIView {
public:
    explicit UIWindow(CGRect frame = CGRectZero);
    // A window of the scene, sized to its screen.
    static std::shared_ptr<UIWindow> makeWithWindowScene(const std::shared_ptr<UIWindowScene>& scene);

    std::shared_ptr<UIWindow> window() const override;
    std::shared_ptr<UIWindowScene> windowScene() const { return scene_.lock(); }
    void setWindowScene(const std::shared_ptr<UIWindowScene>& scene);

    std::shared_ptr<UIViewController> rootViewController() const { return root_; }
    void setRootViewController(const std::shared_ptr<UIViewController>& controller);

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const { return key_; }
    double windowLevel() const { return level_; }
    void setWindowLevel(double level) { level_ = level; }

    UIEdgeInsets safeAreaInsets() const override;
    void setSafeAreaInsets(std::optional<UIEdgeInsets> insets);
    Value valueForKey(std::string_view key) const override;
    // Re-reads the profile's insets and tells the tree.
    void updateSafeArea();

    // Synthetic touches, in window coordinates.
    std::shared_ptr<UITouch> beginTouch(CGPoint point);
    // Touches that land together: one event brings them all (two fingers put down at once).
    UITouchSet beginTouches(const std::vector<CGPoint>& points);
    void moveTouch(const std::shared_ptr<UITouch>& touch, CGPoint point);
    void endTouch(const std::shared_ptr<UITouch>& touch);
    void cancelTouch(const std::shared_ptr<UITouch>& touch);
    // A touch that begins and ends at the point; returns the view that was hit.
    std::shared_ptr<UIView> tap(CGPoint point);
    // The frames of the shown subviews drawn above the one that holds `view` (the views of
    // presented sheets and alerts lie over the screen they were presented from).
    std::vector<CGRect> framesAbove(const UIView& view) const;

    void layoutSubviews() override;
    void hiddenDidChange() override;
    std::shared_ptr<UIResponder> nextResponder() const override;

private:
    // `call` names the public call for the main-thread check.
    void deliver(const std::shared_ptr<UITouch>& touch, UITouchPhase phase, const char* call = __builtin_FUNCTION());
    void deliver(const UITouchSet& touches, UITouchPhase phase, const char* call);
    std::shared_ptr<UITouch> makeTouch(CGPoint point);
    void collectRecognizers(const std::shared_ptr<UIView>& hit, const UITouch& touch);
    // Tells the view of each touch of the sequence that its touch is cancelled (the views of
    // `beganTouches` first see them begin).
    void cancelTouchesInViews(const UITouchSet& beganTouches);
    void recognizerDidBegin(UIGestureRecognizer& winner);
    std::weak_ptr<UIWindowScene> scene_;
    std::shared_ptr<UIViewController> root_;
    bool key_ = false;
    double level_ = 0;
    std::optional<UIEdgeInsets> safeAreaOverride_;
    UIEdgeInsets announcedSafeArea_{};
    // The current touch sequence: the touches still down and the recognizers they reach.
    UITouchSet touches_;
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers_;
    bool viewCancelled_ = false;
    bool sequenceCancelled_ = false;
    bool delivering_ = false;
    double lastTouchEnd_ = -1;
    CGPoint lastTouchEndPoint_{};
    long lastTapCount_ = 0;
};

}  // namespace platform
