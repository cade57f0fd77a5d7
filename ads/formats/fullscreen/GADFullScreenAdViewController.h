/*
 * Declares a screen controller that plays three parts at once: a platform view controller, a
 * presenter that other code drives through GADPresenting, and an owner that holds monitors. The ad
 * view and the event context come in at construction, and the ad's configuration follows through
 * setters. The setters written inline only store a value, so they have no effect until later code
 * reads it. Run state such as presented_ can be read but not set from outside, which leaves its
 * changes to the class itself.
 */
#pragma once
// The screen owner of first-party full-screen ads: shows the ad's view edge to edge on black
// with the SDK's close button, keeps the ad in the orientations it allows (turning the ad view
// itself when the application cannot rotate), refuses to present an ad that does not fit, and
// leaves the screen only through the presenter functions, so that every dismissal ends the
// intermission.
// Main thread only.

#include <memory>
#include <vector>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/formats/fullscreen/GADPresenting.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/ui/kit/UIViewController.h"

// A forward declaration is enough here, since a shared_ptr takes its deleter when it is created
// and not where it is held.
class GADCloseButton;

inline constexpr const char* kGADPresenterOrientationChangeDidNotification = "com.zivire.mt.presenter.orientation-change.did";

class GADFullScreenAdViewController : public platform::UIViewController, public GADPresenting, public GADMonitorOwner {
public:
    static std::shared_ptr<GADFullScreenAdViewController> make(std::shared_ptr<platform::UIView> adView,
                                                               std::shared_ptr<GADEventContext> context);
    GADFullScreenAdViewController(std::shared_ptr<platform::UIView> adView, std::shared_ptr<GADEventContext> context);

    std::shared_ptr<GADEventContext> context() const override { return context_; }
    // Refers to the member itself, which starts out empty: copy the pointer to hold the button
    // past the controller's life.
    const std::shared_ptr<GADCloseButton>& closeButton() const { return closeButton_; }
    const std::shared_ptr<platform::UIView>& adView() const { return adView_; }

    // GADPresenting.
    bool canPresentFromViewController(const std::shared_ptr<platform::UIViewController>& viewController,
                                      platform::Error* error) override;
    bool shouldDismissOnApplicationEnteringForeground() override;
    void presentFromViewController(const std::shared_ptr<platform::UIViewController>& viewController,
                                   std::function<void()> completion) override;
    void relinquishScreenWithCompletion(std::function<void()> completion) override;
    std::shared_ptr<platform::UIWindowScene> windowScene() override;

    // UIKit.
    bool prefersStatusBarHidden() const override { return true; }
    bool prefersHomeIndicatorAutoHidden() const override { return preferHomeIndicatorHidden_; }
    bool shouldAutorotate() const override;
    platform::UIInterfaceOrientationMask supportedInterfaceOrientations() const override {
        return supportedInterfaceOrientations_;
    }
    // Replaces only the mask the platform is told; adOrientations_, the ad's own mask, is stored
    // apart and is not touched here.
    void setSupportedInterfaceOrientations(platform::UIInterfaceOrientationMask mask) {
        supportedInterfaceOrientations_ = mask;
    }
    // UIKit can run the appearance callbacks more than once per presentation, for example when a
    // full-screen controller shown over this one goes away, so work done here has to bear repeats.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewWillTransitionToSize(platform::CGSize size) override;

    bool contentFitsInSize(platform::CGSize size) const;
    void viewChangedToOrientation(long orientation);
    void updateBackgroundTimeIntervalSinceBoot();

    // Configuration (from the ad's configuration, by the renderer).
    void setAdOrientations(platform::UIInterfaceOrientationMask mask);
    platform::UIInterfaceOrientationMask adOrientations() const { return adOrientations_; }
    // Has no setter: it starts at 0 and only the class itself can change it.
    long forcedAdOrientation() const { return forcedAdOrientation_; }
    void setCloseButtonAnimation(unsigned long style, double duration);
    void setPreferHomeIndicatorHidden(bool hidden) { preferHomeIndicatorHidden_ = hidden; }
    void setMaxBackgroundTimeIntervalWithoutDismissing(double seconds) { maxBackgroundTimeIntervalWithoutDismissing_ = seconds; }
    void setMaxCroppedSize(double width, double height);
    void setShouldAdAutoRotate(bool rotate) { shouldAdAutoRotate_ = rotate; }
    void setUseAdViewFrameForContentSizePriorToPresentation(bool use) { useAdViewFrameForContentSize_ = use; }
    void setOrientationUpdateAnimationDuration(double seconds) { orientationUpdateAnimationDuration_ = seconds; }
    double orientationUpdateAnimationDuration() const { return orientationUpdateAnimationDuration_; }
    unsigned long closeButtonAnimationStyle() const { return closeButtonAnimationStyle_; }
    double closeButtonAnimationDuration() const { return closeButtonAnimationDuration_; }
    double maxBackgroundTimeIntervalWithoutDismissing() const { return maxBackgroundTimeIntervalWithoutDismissing_; }
    double maxCroppedWidth() const { return maxCroppedWidth_; }
    double maxCroppedHeight() const { return maxCroppedHeight_; }
    bool shouldAdAutoRotate() const { return shouldAdAutoRotate_; }
    bool useAdViewFrameForContentSizePriorToPresentation() const { return useAdViewFrameForContentSize_; }
    bool isPresented() const { return presented_; }
    bool webViewProcessDidTerminate() const { return webViewProcessDidTerminate_; }

protected:
    void keepMonitor(std::shared_ptr<void> monitor, const std::type_info& kind) override;

private:
    void setUp();
    void configureView();
    void forceAdOrientation();
    void handleCloseButtonPressed();
    std::shared_ptr<GADFullScreenAdViewController> self();

    bool viewWasConfigured_ = false;
    bool viewHasAppearedAtLeastOnce_ = false;
    bool relinquishScreenCalled_ = false;
    bool webViewProcessDidTerminate_ = false;
    bool dismissingOnItsOwn_ = false;
    std::shared_ptr<platform::UIView> adView_;
    // A type-erased shared_ptr still destroys its object as the type it was created with, so
    // monitors of unrelated classes can share one list.
    std::vector<std::shared_ptr<void>> monitors_;
    std::shared_ptr<GADEventContext> context_;
    // Members are destroyed in reverse order, so the observers go while context_, monitors_ and
    // adView_ still exist; keep them declared after those.
    GADObserverCollection observers_;
    std::shared_ptr<GADObserverCollection> willDeactivateObservers_;
    long lastOrientation_ = 0;
    double backgroundTimeIntervalSinceBoot_ = 0;
    bool preferHomeIndicatorHidden_ = false;
    bool presented_ = false;
    bool shouldAdAutoRotate_ = true;
    bool useAdViewFrameForContentSize_ = false;
    std::shared_ptr<GADCloseButton> closeButton_;
    unsigned long closeButtonAnimationStyle_ = 0;
    double closeButtonAnimationDuration_ = 0;
    // 30 is 2 + 4 + 8 + 16, which in UIKit's mask means all four orientations, so the default
    // rules none out.
    platform::UIInterfaceOrientationMask supportedInterfaceOrientations_ = 30;
    // Starts as an empty mask, which names no orientation.
    platform::UIInterfaceOrientationMask adOrientations_ = 0;
    long forcedAdOrientation_ = 0;
    double orientationUpdateAnimationDuration_ = 0;
    // No real size is negative, so the starting -1 can be told from a limit of 0.
    double maxCroppedWidth_ = -1;
    double maxCroppedHeight_ = -1;
    double maxBackgroundTimeIntervalWithoutDismissing_ = 0;
};
