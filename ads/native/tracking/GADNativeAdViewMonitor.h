#pragma once
// Turns what happens on a native ad's registered view into one notice, the unapproved click:
// taps (attributed to the frontmost asset view under the finger, or to the AdChoices badge),
// configured swipes, the public ad's custom click gestures and the media page's video clicks.
// It puts its recognizers on the view while the registry says the view shows the ad, and takes
// them off when it no longer does. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/foundation/Value.h"
#include "platform/ui/kit/UIGestureRecognizer.h"

// The user-info keys of an unapproved click.
inline constexpr const char* kGADTappedAssetNameKey = "tapped_asset_name";
inline constexpr const char* kGADTappedAssetViewKey = "tapped_asset_view";
inline constexpr const char* kGADClickEnvironmentKey = "environment";
inline constexpr const char* kGADClickTypeKey = "click_type";

class GADDebugGestureMonitor;
class GADGestureRecognizer;
class GADInternalNativeAd;
class GADMediaContentDisplaying;
class GADTouchGestureRecognizer;
class GADViewVisibilityMonitor;

class GADNativeAdViewMonitor : public platform::UIGestureRecognizerDelegate,
                               public std::enable_shared_from_this<GADNativeAdViewMonitor> {
public:
    // `handlesClicks` NO when an adapter attributes taps itself. The configuration gives
    // "initial_ad_unit_id", "debug_dialog_string", "debug_dialog_disabled" and
    // "swipe_gesture_direction" (right 1, left 2, up 4, down 8).
    static std::shared_ptr<GADNativeAdViewMonitor> make(const std::shared_ptr<GADInternalNativeAd>& ad, bool handlesClicks,
                                                        const std::shared_ptr<GADMediaContentDisplaying>& mediaContent,
                                                        const std::shared_ptr<GADViewVisibilityMonitor>& viewVisibilityMonitor,
                                                        const platform::Value::Dictionary& adConfiguration);
    ~GADNativeAdViewMonitor() override;

    void handleTrackedView(const std::shared_ptr<platform::UIView>& view);
    void handleUntrackedView(const std::shared_ptr<platform::UIView>& view);
    void handleTap(platform::UIGestureRecognizer& recognizer);
    void handleSwipe(platform::UIGestureRecognizer& recognizer);
    void handleCustomClickGesture(const platform::Value::Dictionary& userInfo);
    void handleMediaViewClick(const platform::Value::Dictionary& userInfo);

    std::shared_ptr<platform::UIView> trackedView() const { return trackedView_.lock(); }
    bool hasMediaContentObserver() const { return hasMediaContentObserver_; }

    // UIGestureRecognizerDelegate.
    bool gestureRecognizerShouldRecognizeSimultaneously(platform::UIGestureRecognizer& recognizer,
                                                        platform::UIGestureRecognizer& other) override;

private:
    GADNativeAdViewMonitor() = default;
    void observe(const std::shared_ptr<GADInternalNativeAd>& ad);
    void handleDebugDialog(const std::shared_ptr<GADInternalNativeAd>& ad, const std::shared_ptr<platform::UIView>& view);
    void removeRecognizers();

    GADObserverCollection observers_;
    std::weak_ptr<GADInternalNativeAd> internalNativeAd_;
    std::weak_ptr<platform::UIView> trackedView_;
    std::shared_ptr<platform::UITapGestureRecognizer> singleTap_;
    std::shared_ptr<platform::UISwipeGestureRecognizer> swipeGestureRecognizer_;
    std::shared_ptr<GADGestureRecognizer> touchGestureRecognizer_;
    std::shared_ptr<GADTouchGestureRecognizer> touchEventGestureRecognizer_;
    std::shared_ptr<GADDebugGestureMonitor> debugGestureMonitor_;
    std::shared_ptr<GADViewVisibilityMonitor> viewVisibilityMonitor_;
    std::optional<std::string> adUnitID_;
    std::optional<std::string> debugDialogString_;
    bool debugDialogEnabled_ = true;
    bool handlesClicks_ = true;
    std::weak_ptr<GADMediaContentDisplaying> mediaContent_;
    bool hasMediaContentObserver_ = false;
    unsigned swipeGestureDirection_ = 0;
    bool allowSimultaneousGestures_ = false;
};
