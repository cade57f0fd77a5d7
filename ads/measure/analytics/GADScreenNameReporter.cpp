/*
 * Builds the ad's screen name in two steps tied to the presenter's notifications: the will-present
 * one saves the screen that analytics reports at that moment, and the did-present one joins it
 * with the ad's own name. The order matters, because with nothing saved the second step changes
 * nothing.
 */
#include "ads/measure/analytics/GADScreenNameReporter.h"

#include "ads/core/settings/GADSettings.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/measure/analytics/GADAnalytics.h"

std::shared_ptr<GADScreenNameReporter> GADScreenNameReporter::make(const std::shared_ptr<platform::Object>& presenter,
                                                                   std::string adScreenName) {
    std::shared_ptr<GADScreenNameReporter> reporter(new GADScreenNameReporter(std::move(adScreenName)));
    // The reporter owns the observers, so a strong capture in their blocks could form a cycle that
    // keeps it alive.
    std::weak_ptr<GADScreenNameReporter> weakReporter = reporter;
    reporter->observers_.addObserverForName(kGADPresenterPresentWillNotification, presenter, nullptr,
                                            [weakReporter](const GADNotification&) {
                                                if (auto strong = weakReporter.lock()) strong->rememberPreviousScreen();
                                            });
    reporter->observers_.addObserverForName(kGADPresenterPresentDidNotification, presenter, nullptr,
                                            [weakReporter](const GADNotification&) {
                                                if (auto strong = weakReporter.lock()) strong->setScreenName();
                                            });
    return reporter;
}

void GADScreenNameReporter::rememberPreviousScreen() {
    auto analytics = GADAnalytics::sharedInstance();
    if (!analytics) return;
    // Old values go first, so a query that writes nothing cannot leave an earlier presentation's
    // screen behind.
    previousScreenName_.reset();
    previousScreenClass_.reset();
    analytics->getScreenName(previousScreenName_, previousScreenClass_);
}

void GADScreenNameReporter::setScreenName() {
    if (hasSetScreenName_) return;
    // The name wins over the class: "Home" and "Ad" give "Home/Ad".
    const auto& previous = previousScreenName_ ? previousScreenName_ : previousScreenClass_;
    if (!previous || !GADSettings::sharedInstance()->boolForKey("gads:sai:interstitial_screen_enabled")) return;
    auto analytics = GADAnalytics::sharedInstance();
    if (!analytics) return;
    analytics->setScreenName(*previous + "/" + adScreenName_, std::nullopt);
    // Set only here, so an attempt that returned early can be repeated at a later presentation.
    hasSetScreenName_ = true;
}
