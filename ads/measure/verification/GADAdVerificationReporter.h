#pragma once
// Owns one ad's measurement session (or, when the creative starts its own sessions, its script
// session service) and the stack of views it measures: the ad's web view at the bottom, then each
// expanded view on top. The session always measures the top entry; when a presenter is dismissed
// or gone, its entry and all above it leave the stack. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/measure/omid/GADOMIDAdEvents.h"
#include "ads/measure/omid/GADOMIDAdSession.h"
#include "ads/measure/omid/GADOMIDJavaScriptSessionService.h"
#include "ads/measure/verification/GADAdVerificationMonitoredView.h"

class GADEventContext;
class GADWebViewController;

namespace platform {
class UIView;
}

struct GADAdVerificationReporterParameters {
    int64_t mediaType = 0;
    std::shared_ptr<platform::UIView> friendlyObstructionView;
    std::optional<std::string> contentURL;
    int64_t impressionType = 0;
    std::string adType;
    bool useJavaScriptSessionService = false;
};

class GADAdVerificationReporter : public std::enable_shared_from_this<GADAdVerificationReporter> {
public:
    static std::shared_ptr<GADAdVerificationReporter> make(std::shared_ptr<GADWebViewController> webViewController,
                                                           GADAdVerificationReporterParameters parameters);

    // Makes and starts a new session (without the service) and registers the friendly
    // obstruction view the first time. A session whose impression the SDK counts reports its
    // loaded event here, once.
    void beginAdSession();
    // The SDK counted the impression: a session whose impression the SDK owns reports it once it
    // measures a view (a native ad's impression may be counted before the application shows it).
    void reportImpression();
    // Finishes measurement; the web view lives on for a moment so the scripts can send their last
    // events.
    void endAdSession();
    void setOMSessionView(const std::shared_ptr<platform::UIView>& view);
    bool addFriendlyObstructionInSession(const std::shared_ptr<platform::UIView>& view,
                                         GADOMIDFriendlyObstructionPurpose purpose, const std::string& detailedReason,
                                         platform::Error* error);
    void setMonitoredView(const std::shared_ptr<platform::UIView>& view);
    void addExpandView(const std::shared_ptr<platform::UIView>& view, const std::shared_ptr<platform::Object>& presenter);
    // The expand monitor's notice: {"newMonitoredView": view, "presenter": presenter}.
    void addExpandViewFromNotification(const GADNotification& notification);
    void stopTrackingAdVerificationView(const std::shared_ptr<GADAdVerificationMonitoredView>& entry);
    void cleanUpDeallocatedMonitoredViews();

    const std::shared_ptr<GADOMIDAdSession>& adSession() const { return adSession_; }
    const std::shared_ptr<GADOMIDJavaScriptSessionService>& javaScriptSessionService() const {
        return javaScriptSessionService_;
    }
    const std::vector<std::shared_ptr<GADAdVerificationMonitoredView>>& monitoredViews() const { return monitoredViews_; }
    std::shared_ptr<platform::UIView> currentMonitoredView() const { return currentMonitoredView_.lock(); }
    const std::shared_ptr<GADWebViewController>& webViewController() const { return webViewController_; }

private:
    GADAdVerificationReporter(std::shared_ptr<GADWebViewController> webViewController,
                              GADAdVerificationReporterParameters parameters);
    void logError(const char* format, const platform::Error& error) const;
    void reportDueImpression();

    std::shared_ptr<GADOMIDAdSession> adSession_;
    // Only for a session whose impression owner is the SDK.
    std::shared_ptr<GADOMIDAdEvents> adEvents_;
    std::shared_ptr<GADOMIDJavaScriptSessionService> javaScriptSessionService_;
    std::vector<std::shared_ptr<GADAdVerificationMonitoredView>> monitoredViews_;
    GADObserverCollection observers_;
    std::weak_ptr<platform::UIView> friendlyObstructionView_;
    int64_t mediaType_;
    std::weak_ptr<platform::UIView> currentMonitoredView_;
    std::shared_ptr<GADWebViewController> webViewController_;
    std::shared_ptr<GADEventContext> context_;
    std::optional<std::string> contentURL_;
    std::string adType_;
    int64_t impressionType_;
    bool useJavaScriptSessionService_;
    bool impressionDue_ = false;
};
