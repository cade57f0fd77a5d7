#pragma once
// Shows a resized MRAID banner creative: lays a transparent, touch-transparent view tree over the
// window, moves the creative's web ad view into it at the requested frame (relative to the
// banner) and puts a 50 x 50 point close region on it. It takes the screen like a full-screen
// ad, through the presenter functions, so intermission and foreground handling treat it alike.
//
// Contract:
//  - Main thread only. The self-dismissal after a re-layout that found the frame invalid is
//    deferred to a later main-queue turn, never run inside that re-layout.
//  - Once dismissal has begun nothing is repositioned, and further dismissal requests do nothing.
//  - The content view stays in the crop view after dismissal until the banner takes it back.

#include <memory>
#include <vector>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/formats/fullscreen/GADPresenting.h"
#include "ads/render/mraid/GADMRAIDResizeProperties.h"
#include "platform/ui/kit/UIDevice.h"
#include "ads/request/load/GADAdContent.h"

class GADCloseButton;
class GADUnclickableView;
namespace platform {
class UIView;
class UIWindow;
}  // namespace platform

inline constexpr const char* kGADMRAIDIntermissionErrorMessage = "Active intermission in progress.";

class GADMRAIDResizePresenter : public platform::Object, public GADPresenting, public GADMonitorOwner {
public:
    static std::shared_ptr<GADMRAIDResizePresenter> make(std::shared_ptr<platform::UIView> contentView,
                                                         const GADMRAIDResizeProperties& properties,
                                                         std::shared_ptr<platform::UIView> referenceView,
                                                         std::shared_ptr<GADEventContext> context);
    GADMRAIDResizePresenter(std::shared_ptr<platform::UIView> contentView, const GADMRAIDResizeProperties& properties,
                            std::shared_ptr<platform::UIView> referenceView, std::shared_ptr<GADEventContext> context);

    // GADPresenting.
    bool canPresentFromViewController(const std::shared_ptr<platform::UIViewController>& viewController,
                                      platform::Error* error) override;
    bool shouldDismissOnApplicationEnteringForeground() override { return true; }
    void presentFromViewController(const std::shared_ptr<platform::UIViewController>& viewController,
                                   std::function<void()> completion) override;
    void relinquishScreenWithCompletion(std::function<void()> completion) override;
    std::shared_ptr<platform::UIWindowScene> windowScene() override;
    std::shared_ptr<GADEventContext> context() const override { return context_; }


    const std::shared_ptr<GADCloseButton>& closeButton() const { return closeButton_; }
    const GADMRAIDResizeProperties& resizeProperties() const { return resizeProperties_; }
    void setResizeProperties(const GADMRAIDResizeProperties& properties) { resizeProperties_ = properties; }
    bool willDismissAfterOrientationChange() const { return willDismissAfterOrientationChange_; }
    const std::shared_ptr<GADUnclickableView>& pivotView() const { return pivotView_; }
    const std::shared_ptr<GADUnclickableView>& cropView() const { return cropView_; }
    const std::shared_ptr<platform::UIView>& contentView() const { return contentView_; }

    void repositionContentIfNeeded();
    // The requested frame in the crop view's coordinates, kept inside it unless off-screen is allowed.
    platform::CGRect contentFrame() const;
    platform::CGRect cropViewFrameForOrientation(platform::UIInterfaceOrientation orientation) const;
    void handleOrientationChangeEvent();

protected:
    void keepMonitor(std::shared_ptr<void> monitor, const std::type_info& kind) override;

private:
    void composeTransparentInterstitialViewsForPresentation();
    void animateTransparentInterstitialPresentationWithCompletionHandler(std::function<void(bool finished)> completion);
    void didChangeToOrientation(platform::UIInterfaceOrientation orientation);
    void placeCloseButton();
    void dismissSelf();
    std::shared_ptr<GADMRAIDResizePresenter> self();

    std::shared_ptr<platform::UIView> contentView_;
    std::shared_ptr<GADUnclickableView> pivotView_;
    std::shared_ptr<GADUnclickableView> cropView_;
    std::shared_ptr<platform::UIView> referenceView_;
    bool relinquishCalled_ = false;
    GADObserverCollection observers_;
    std::vector<std::shared_ptr<void>> monitors_;
    std::shared_ptr<GADEventContext> context_;
    bool willDismissAfterOrientationChange_ = false;
    std::shared_ptr<GADCloseButton> closeButton_;
    GADMRAIDResizeProperties resizeProperties_;
};
