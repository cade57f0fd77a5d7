/*
 * Translates the reward actions that a creative sends through the message source into
 * notifications posted on the ad. The ad keeps the monitor, while the monitor refers back to the
 * ad and to itself in its callback only weakly. The video ping monitor listens for the same three
 * notifications, so their names and their object connect the two.
 */
#include "ads/formats/fullscreen/GADRewardedEventMonitor.h"

#include "ads/core/logging/GADEventLog.h"
#include "ads/formats/fullscreen/GADFullScreenActionParameters.h"
#include "ads/formats/fullscreen/GADFullScreenAdContent.h"

void GADRewardedEventMonitor::addMonitorToAd(const std::shared_ptr<GADFullScreenAdContent>& ad,
                                             const platform::Value::Dictionary& adConfiguration,
                                             const std::shared_ptr<platform::Object>& messageSource) {
    std::shared_ptr<GADAdReward> reward;
    auto rewards = adConfiguration.find("rewards");
    // The reward stays null when the list is absent, is not an array or is empty; the emptiness
    // check must precede front(), which is undefined on an empty array.
    if (rewards != adConfiguration.end() && rewards->second.isArray() && !rewards->second.asArray()->empty()) {
        // Only the first entry counts: with two rewards configured, the second is ignored.
        reward = GADAdReward::makeWithRewardDictionary(rewards->second.asArray()->front().asDictionary());
    }
    if (ad) ad->addMonitor(make(ad, std::move(reward), messageSource));
}

std::shared_ptr<GADRewardedEventMonitor> GADRewardedEventMonitor::make(const std::shared_ptr<GADFullScreenAdContent>& ad,
                                                                       std::shared_ptr<GADAdReward> reward,
                                                                       const std::shared_ptr<platform::Object>& messageSource) {
    auto monitor = std::shared_ptr<GADRewardedEventMonitor>(new GADRewardedEventMonitor());
    monitor->ad_ = ad;
    monitor->reward_ = std::move(reward);
    // The callback is held by the monitor's own observer collection, so a strong capture could
    // keep the monitor alive through itself.
    std::weak_ptr<GADRewardedEventMonitor> weakMonitor = monitor;
    monitor->observers_.addObserverForName(kGADRewardActionNotification, messageSource,
                                           platform::OperationQueue::mainQueue(),
                                           [weakMonitor](const GADNotification& notification) {
                                               if (auto self = weakMonitor.lock()) self->handleRewardAction(notification);
                                           });
    return monitor;
}

void GADRewardedEventMonitor::handleRewardAction(const GADNotification& notification) {
    const platform::Value::Dictionary* parameters = GADFullScreenActionParameters(notification);
    // Stays empty when there are no parameters or no "action" entry, which sends the notification
    // to the error branch below.
    std::string action;
    if (parameters) {
        if (auto found = parameters->find("action"); found != parameters->end()) action = found->second.stringValue();
    }
    if (action == "grant") {
        handleRewardGranted();
    } else if (action == "video_start") {
        post(kGADRewardedVideoStartDidNotification);
    } else if (action == "video_complete") {
        post(kGADRewardedVideoCompleteDidNotification);
    } else {
        auto ad = ad_.lock();
        GADLogErrorEventWithFormat(ad ? ad->context() : nullptr, "Received invalid reward action. %@", action);
    }
}

void GADRewardedEventMonitor::handleRewardGranted() {
    auto ad = ad_.lock();
    if (!ad) return;
    // An ad without verification options still announces its grant, with default-constructed
    // options in their place.
    auto options = ad->serverSideVerificationOptions().value_or(GADServerSideVerificationOptions{});
    // A monitor made without a reward builds one from two absent values here, so listeners are
    // still told of the grant.
    GADRewardInfo info{reward_ ? reward_ : GADAdReward::make(std::nullopt, std::nullopt), options.userIdentifier,
                       options.customRewardString};
    GADPostNotification(kGADRewardGrantDidNotification, ad, info.userInfo(), info.userInfoObjects());
}

void GADRewardedEventMonitor::post(const char* name) {
    GADPostNotification(name, ad_.lock());
}
