#pragma once
// What the expand, resize and MRAID monitors of one ad need to know about where the creative
// lives: a full-screen presenter (an interstitial, or the controller of a two-part expand) or a
// banner's swappable view, never both; the view that marks the ad's default position; whether
// the creative may replace the close button; the ad's click gate and its store options.
// One configuration object is shared by the monitors of one web ad view. Main thread only.

#include <memory>

#include "platform/foundation/Value.h"

class GADClickProtection;
class GADFullScreenAdViewController;
class GADSwappableView;
namespace platform {
class UIView;
}

class GADExpandActionMonitorConfiguration {
public:
    static std::shared_ptr<GADExpandActionMonitorConfiguration> makeWithPresenter(
        const std::shared_ptr<GADFullScreenAdViewController>& presenter,
        const std::shared_ptr<platform::UIView>& referenceView, bool customCloseBlocked,
        std::shared_ptr<GADClickProtection> clickProtection, platform::Value::Dictionary storeKitParameters);
    static std::shared_ptr<GADExpandActionMonitorConfiguration> makeWithSwappableView(
        const std::shared_ptr<GADSwappableView>& swappableView, const std::shared_ptr<platform::UIView>& referenceView,
        bool customCloseBlocked, std::shared_ptr<GADClickProtection> clickProtection,
        platform::Value::Dictionary storeKitParameters);

    bool customCloseBlocked() const { return customCloseBlocked_; }
    const std::shared_ptr<GADClickProtection>& clickProtection() const { return clickProtection_; }
    std::shared_ptr<GADFullScreenAdViewController> presenter() const { return presenter_.lock(); }
    std::shared_ptr<GADSwappableView> swappableView() const { return swappableView_.lock(); }
    std::shared_ptr<platform::UIView> referenceView() const { return referenceView_.lock(); }
    void setReferenceView(const std::shared_ptr<platform::UIView>& view) { referenceView_ = view; }
    const platform::Value::Dictionary& storeKitParameters() const { return storeKitParameters_; }

private:
    GADExpandActionMonitorConfiguration() = default;

    bool customCloseBlocked_ = false;
    std::shared_ptr<GADClickProtection> clickProtection_;
    std::weak_ptr<GADFullScreenAdViewController> presenter_;
    std::weak_ptr<GADSwappableView> swappableView_;
    std::weak_ptr<platform::UIView> referenceView_;
    platform::Value::Dictionary storeKitParameters_;
};
