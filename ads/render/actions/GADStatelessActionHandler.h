#pragma once
// The one process-wide observer of the actions that need no ad: "httpTrack" pings a URL, "log"
// writes a developer-console line, "setPAIDPersonalizationEnabled" and "resetPAID" change the
// user's personalization choice.
//
// The personalization actions change a choice the user made for every ad, so they are honoured
// only from the SDK's own pages and creatives: a message source whose pages are whatever the user
// browsed to (the in-app browser) registers itself with markBrowsedPageSource, and those two
// actions from it are refused with an error event.
//
// Contract: made once (by the first action handler), never ended. "httpTrack" and the
// personalization actions run on the posting thread; "log" runs on a serial operation queue.

#include <memory>
#include <mutex>
#include <vector>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Object.h"

inline constexpr const char* kGADHTTPTrackActionName = "com.zivire.ad.action.received.httpTrack";
inline constexpr const char* kGADLogActionName = "com.zivire.ad.action.received.log";
inline constexpr const char* kGADSetPAIDPersonalizationEnabledActionName =
    "com.zivire.ad.action.received.setPAIDPersonalizationEnabled";
inline constexpr const char* kGADResetPAIDActionName = "com.zivire.ad.action.received.resetPAID";

// Where the user's personalization choice is kept; the user-preferences store installs itself.
class GADPersonalizationPreferences {
public:
    virtual ~GADPersonalizationPreferences() = default;
    virtual void setPAUIDEnabledByUser(bool enabled) = 0;
    virtual void resetPAUID() = 0;
};

class GADStatelessActionHandler {
public:
    static GADStatelessActionHandler& sharedInstance();

    void setPersonalizationPreferences(std::weak_ptr<GADPersonalizationPreferences> preferences);
    // `source` shows pages the SDK did not choose; it stays marked for its life.
    void markBrowsedPageSource(const std::shared_ptr<platform::Object>& source);

    void handlePingURLAction(const GADNotification& notification);
    void handleLogMessageAction(const GADNotification& notification);

private:
    GADStatelessActionHandler();
    bool isBrowsedPageSource(const platform::Object* source);
    void handlePersonalizationAction(const GADNotification& notification);

    GADObserverCollection observers_;
    std::shared_ptr<platform::OperationQueue> observationQueue_;
    std::mutex lock_;
    std::weak_ptr<GADPersonalizationPreferences> preferences_;
    std::vector<std::weak_ptr<platform::Object>> browsedPageSources_;
};
