/*
 * Builds the description of a creative's surroundings that its monitors share. The two factories
 * differ only in which host they fill in, and the other host stays empty. Readers tell the cases
 * apart by which of presenter() and swappableView() returns an object.
 */
#include "ads/render/mraid/GADExpandActionMonitorConfiguration.h"

#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/views/GADSwappableView.h"

std::shared_ptr<GADExpandActionMonitorConfiguration> GADExpandActionMonitorConfiguration::makeWithPresenter(
    const std::shared_ptr<GADFullScreenAdViewController>& presenter, const std::shared_ptr<platform::UIView>& referenceView,
    bool customCloseBlocked, std::shared_ptr<GADClickProtection> clickProtection,
    platform::Value::Dictionary storeKitParameters) {
    auto configuration = std::shared_ptr<GADExpandActionMonitorConfiguration>(new GADExpandActionMonitorConfiguration());
    // Kept as a weak pointer: the controller of a two-part expand receives this object as one of
    // its monitors, and a strong pointer back could keep both alive.
    configuration->presenter_ = presenter;
    configuration->referenceView_ = referenceView;
    configuration->customCloseBlocked_ = customCloseBlocked;
    configuration->clickProtection_ = std::move(clickProtection);
    configuration->storeKitParameters_ = std::move(storeKitParameters);
    return configuration;
}

std::shared_ptr<GADExpandActionMonitorConfiguration> GADExpandActionMonitorConfiguration::makeWithSwappableView(
    const std::shared_ptr<GADSwappableView>& swappableView, const std::shared_ptr<platform::UIView>& referenceView,
    bool customCloseBlocked, std::shared_ptr<GADClickProtection> clickProtection,
    platform::Value::Dictionary storeKitParameters) {
    auto configuration = std::shared_ptr<GADExpandActionMonitorConfiguration>(new GADExpandActionMonitorConfiguration());
    // Also weak, so swappableView() turns null once the banner is gone, and expand and resize then
    // end early.
    configuration->swappableView_ = swappableView;
    configuration->referenceView_ = referenceView;
    configuration->customCloseBlocked_ = customCloseBlocked;
    configuration->clickProtection_ = std::move(clickProtection);
    configuration->storeKitParameters_ = std::move(storeKitParameters);
    return configuration;
}
