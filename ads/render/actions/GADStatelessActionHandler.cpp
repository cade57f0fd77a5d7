/*
 * Carries out actions that need no state from the creative that sent them: pinging a URL, logging
 * a message and changing personalization. One process-wide instance observes these notifications
 * from any source and reads its arguments from the "parameters" dictionary that
 * GADActionURLHandler attaches, whose names are already lower-cased. The mutex guards the
 * preferences reference and the list of browsed page sources, which together decide whether a
 * personalization action takes effect.
 */
#include "ads/render/actions/GADStatelessActionHandler.h"

#include <algorithm>

#include "ads/core/events/GADEventContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/net/GADPinger.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/render/actions/GADActionURLHandler.h"

namespace {

// The result points into the notification's user info, so it must not be kept after the
// notification is gone.
const GADDictionary* parametersOf(const GADNotification& notification) {
    auto entry = notification.userInfo.find(kGADActionParametersKey);
    if (entry == notification.userInfo.end()) return nullptr;
    return entry->second.asDictionary();
}

// Returns a copy of the text; a missing parameter or one of another type counts as absent.
std::optional<std::string> stringParameter(const GADNotification& notification, std::string_view key) {
    const platform::Value* value = GADObjectForKeyOfClass(parametersOf(notification), key, platform::Value::Type::String);
    if (!value) return std::nullopt;
    return *value->asString();
}

}  // namespace

GADStatelessActionHandler& GADStatelessActionHandler::sharedInstance() {
    // Created once and never deleted, which is what lets the observers below capture a plain this.
    static GADStatelessActionHandler* instance = new GADStatelessActionHandler();
    return *instance;
}

GADStatelessActionHandler::GADStatelessActionHandler() : observationQueue_(platform::OperationQueue::make()) {
    // One operation at a time keeps log messages from running side by side, and the low priority
    // keeps them behind more urgent work. Only the log observer uses this queue.
    observationQueue_->setMaxConcurrentOperationCount(1);
    observationQueue_->setQualityOfService(platform::QoS::Utility);
    const auto& any = GADObserverCollection::allObjects();
    observers_.addObserverForName(kGADHTTPTrackActionName, any, nullptr,
                                  [this](const GADNotification& n) { handlePingURLAction(n); });
    observers_.addObserverForName(kGADLogActionName, any, observationQueue_,
                                  [this](const GADNotification& n) { handleLogMessageAction(n); });
    observers_.addObserverForName(kGADSetPAIDPersonalizationEnabledActionName, any, nullptr,
                                  [this](const GADNotification& n) { handlePersonalizationAction(n); });
    observers_.addObserverForName(kGADResetPAIDActionName, any, nullptr,
                                  [this](const GADNotification& n) { handlePersonalizationAction(n); });
}

// Held weakly, so the owner must keep the preferences alive; once they are gone, personalization
// actions do nothing.
void GADStatelessActionHandler::setPersonalizationPreferences(std::weak_ptr<GADPersonalizationPreferences> preferences) {
    std::lock_guard<std::mutex> guard(lock_);
    preferences_ = std::move(preferences);
}

void GADStatelessActionHandler::markBrowsedPageSource(const std::shared_ptr<platform::Object>& source) {
    if (!source) return;
    std::lock_guard<std::mutex> guard(lock_);
    // Expired entries are dropped on each addition, so sources that have ended do not pile up. A
    // source marked twice is listed twice, which does not change the answer of the check.
    std::erase_if(browsedPageSources_, [](const std::weak_ptr<platform::Object>& s) { return s.expired(); });
    browsedPageSources_.push_back(source);
}

bool GADStatelessActionHandler::isBrowsedPageSource(const platform::Object* source) {
    std::lock_guard<std::mutex> guard(lock_);
    return std::any_of(browsedPageSources_.begin(), browsedPageSources_.end(),
                       [source](const std::weak_ptr<platform::Object>& s) { return s.lock().get() == source; });
}

void GADStatelessActionHandler::handlePingURLAction(const GADNotification& notification) {
    // A missing or unusable "u" parameter ends the action without a ping.
    std::optional<platform::URL> url = GADURLWithString(stringParameter(notification, "u"));
    if (!url) return;
    GADPingURLInBackground(url, GADEventContextForObject(notification.object));
}

void GADStatelessActionHandler::handleLogMessageAction(const GADNotification& notification) {
    std::optional<std::string> message = stringParameter(notification, "string");
    if (!message) return;
    std::optional<std::string> type = stringParameter(notification, "type");
    // The page's message is passed as an argument, not as the format, so percent signs in it are
    // not read as placeholders. A missing type is passed as null.
    GADLogger::sharedInstance().logFeature("0", type ? type->c_str() : nullptr, "<Zivire> %@", *message);
}

void GADStatelessActionHandler::handlePersonalizationAction(const GADNotification& notification) {
    // Checked before anything else, so a page the user has browsed to can neither reset the
    // identifier nor switch it on or off.
    if (isBrowsedPageSource(notification.object.get())) {
        GADLogErrorEventWithFormat(GADEventContextForObject(notification.object),
                                   "Personalization action refused from a browsed page. Name: %@", notification.name);
        return;
    }
    std::shared_ptr<GADPersonalizationPreferences> preferences;
    {
        // The lock covers only taking the strong reference. The calls below run without it, and
        // the reference keeps the preferences alive until they return.
        std::lock_guard<std::mutex> guard(lock_);
        preferences = preferences_.lock();
    }
    if (!preferences) return;
    if (notification.name == kGADResetPAIDActionName) {
        // Two names are registered for this method, so the other branch stands for the enable
        // action; a third name would need its own case.
        preferences->resetPAUID();
    } else {
        preferences->setPAUIDEnabledByUser(GADBoolForKey(parametersOf(notification), "enabled"));
    }
}
