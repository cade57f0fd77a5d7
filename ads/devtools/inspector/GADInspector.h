#pragma once
// The ad inspector: a full-screen web page in which a developer sees what the SDK knows about the
// application, its adapters, its privacy settings and every ad it loaded. This object is its native
// half, one per process and never destroyed (gesture timers and queued blocks may still reach it
// while the process exits): it owns the page's web view, opens and closes it, gives the page one
// JSON information record through "window.inspectorInfo(%@)", carries out the page's RARU
// messages, keeps the ad transactions it is told about and opens on a device gesture.
//
// Contract:
//  - UI, page scripting, message handling and the transaction list live on the main thread;
//    sharedInstance, recordResponseInfo and serverData may be called from any thread.
//  - One opening at a time: an opening's completion is called exactly once, with nil when the
//    inspector closes normally or with the error that closed it; a refused opening gets its
//    error at once and changes nothing.
//  - A close that comes before the full-screen controller was presented (an invalid page URL)
//    still ends the opening: the presentation is dropped and the completion is called.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/devtools/inspector/GADInspectorAdTransaction.h"
#include "ads/devtools/inspector/GADInspectorCompletion.h"
#include "ads/render/web/GADWebViewControllerDelegate.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class GADActionURLHandler;
class GADCloseButton;
class GADCloseButtonMonitor;
class GADCustomCloseActionMonitor;
class GADOutOfContextTester;
class GADResponseInfo;
struct GADNotification;

namespace platform {
class CMMotionManager;
class Timer;
class UIViewController;
}  // namespace platform

inline constexpr const char* kGADInspectorOpenActionAPI = "API";
inline constexpr const char* kGADInspectorOpenActionDebugMenu = "DEBUG_MENU";
inline constexpr const char* kGADInspectorOpenActionGesture = "GESTURE";
inline constexpr const char* kGADInspectorOpenActionUnknown = "UNKNOWN";
inline constexpr const char* kGADInspectorGestureShake = "SHAKE";
inline constexpr const char* kGADInspectorGestureFlick = "FLICK";
inline constexpr const char* kGADInspectorGestureStorageKey = "inspector_gesture";
inline constexpr const char* kGADInspectorCloseButtonLabel = "Close Ad Inspector";

class GADInspector : public platform::Object, public GADEventContextSource, public GADWebViewControllerDelegate {
public:
    static const std::shared_ptr<GADInspector>& sharedInstance();
    ~GADInspector() override;

    // `viewController` null: the top view controller; `openAction` none: "UNKNOWN".
    void presentInspectorFromViewController(std::shared_ptr<platform::UIViewController> viewController,
                                            std::optional<std::string> openAction, GADInspectorCompletion completion);

    // Made on the calling thread, appended on the main queue; dropped without an ad unit.
    void recordResponseInfo(std::shared_ptr<const GADResponseInfo> responseInfo, std::optional<std::string> adUnitID,
                            std::optional<std::string> requestOrigin, std::optional<platform::URLRequest> URLRequest,
                            std::optional<platform::Value::Dictionary> adResponseHeaders,
                            std::optional<platform::Value::Data> adResponseBody, const std::vector<std::string>& adTypes,
                            std::optional<platform::Value::Dictionary> adTransactionExtras,
                            std::vector<platform::Error> errors);

    // The stored gesture, none when no gesture is stored. Main thread.
    std::optional<std::string> gesture() const;
    // "SHAKE" or "FLICK" is stored and listened for; anything else stores no gesture. Main thread.
    void setGesture(const std::optional<std::string>& gesture);

    std::optional<platform::Value::Dictionary> serverData() const;
    void setServerData(std::optional<platform::Value::Dictionary> serverData);

    std::shared_ptr<GADEventContext> context() const override { return context_; }
    bool isOpen() const { return isOpen_; }
    const std::string& openAction() const { return openAction_; }
    std::shared_ptr<GADWebViewController> webViewController() const { return webViewController_; }
    const std::shared_ptr<platform::UIViewController>& fullScreenViewController() const { return fullScreenViewController_; }

    // The information record and its text ("{}" when it cannot be serialised). Main thread.
    platform::Value::Dictionary inspectorInfo();
    std::string inspectorJSONString();
    platform::Value::Dictionary adSlotDictionary();
    void updateInspectorInfo();

    // GADWebViewControllerDelegate.
    void webViewControllerDidStartLoad(GADWebViewController&) override {}
    void webViewControllerDidFinishLoad(GADWebViewController& controller) override;
    void webViewControllerDidFailLoadWithError(GADWebViewController& controller, const platform::Error& error) override;
    void webViewControllerWebContentProcessDidTerminate(GADWebViewController& controller) override;
    void webViewControllerOpenNewTabWithRequest(GADWebViewController&, const platform::URLRequest&) override {}
    bool webViewControllerShouldStartLoadWithRequest(GADWebViewController& controller, const platform::URLRequest& request,
                                                     platform::WKNavigationType navigationType) override;

    GADInspector();

private:
    void setUpOnMainThread();
    void attachInspectorObservers();
    std::shared_ptr<GADInspector> self();

    void dismissInspectorAndCallCompletionHandlerWithError(std::optional<platform::Error> error);
    void finishClosing(std::optional<platform::Error> error);
    void displayAlertControllerForError(const platform::Error& error, std::function<void()> completion);

    void handleInspectorNetworkExtras(const GADNotification& notification);
    void handleOpenSafari(const GADNotification& notification);
    void handleSetInspectorUIStorage(const GADNotification& notification);
    void handleOutOfContextTest(const GADNotification& notification);

    platform::Value::Array adapters() const;
    platform::Value::Dictionary appInfoDictionary() const;

    void listenToGesture(const std::optional<std::string>& gesture);
    void disableGestures();
    void listenToDeviceShakes();
    void listenToDeviceFlicks();

    GADObserverCollection observers_;
    std::shared_ptr<GADActionURLHandler> actionURLHandler_;
    std::shared_ptr<platform::UIViewController> fullScreenViewController_;
    std::shared_ptr<GADWebViewController> webViewController_;
    std::shared_ptr<GADCloseButton> closeButton_;
    std::shared_ptr<GADCloseButtonMonitor> closeButtonMonitor_;
    std::shared_ptr<GADCustomCloseActionMonitor> customCloseMonitor_;
    std::shared_ptr<GADOutOfContextTester> outOfContextTester_;  // main thread; made on the first test message
    GADInspectorAdTransactions adTransactions_;  // main thread
    GADInspectorCompletion completionHandler_;   // main thread
    std::shared_ptr<platform::CMMotionManager> motion_;
    std::shared_ptr<platform::Timer> accelerationTimer_;  // main thread
    std::shared_ptr<platform::Timer> gyroscopeTimer_;     // main thread
    bool isOpen_ = false;                                 // main thread
    bool closing_ = false;      // main thread: an alert or a dismissal of the current opening is under way
    uint64_t openingNumber_ = 0;  // main thread: tells a pending presentation whether its opening still stands
    std::string openAction_ = kGADInspectorOpenActionUnknown;  // main thread
    std::shared_ptr<GADEventContext> context_;
    mutable std::mutex serverDataLock_;
    std::optional<platform::Value::Dictionary> serverData_;
};
