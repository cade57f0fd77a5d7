#pragma once
// Turns the lifecycle notices of one ad into GET pings of the URL lists its configuration holds:
// load (once, on attachment), one-pixel impression (once), every click, the first presentation
// failure before the ad was presented, both load lists again on each mediated-banner refresh,
// SKAdNetwork interactions, and the flow-control impression whose reply may carry the revenue.
//
// Contract:
//  - Observers run on the posting thread and hold the monitor weakly.
//  - An offline universal ad buffers each ping before trying it once; a try that succeeds takes
//    the ping out of the buffer again, so that it is not sent twice.
//  - The revenue of a flow-control reply is posted at most once per monitor.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"

namespace platform {
class HTTPURLResponse;
class UIView;
}  // namespace platform
class GADEventContext;
class GADMonitorOwner;
class GADNetwork;
class GADPingsBufferManager;

inline constexpr const char* kGADAdRevenueDidNotification = "com.zivire.ad.revenue.did";
inline constexpr const char* kGADFlowControlValueObtainDidNotification =
    "com.zivire.ad.flow-control-ad-event-value.obtain.did";
inline constexpr const char* kGADFlowControlAdEventValueHeader = "x-vira-ad-event-value";

class GADAdLifecycleEventPingMonitor : public std::enable_shared_from_this<GADAdLifecycleEventPingMonitor> {
public:
    struct URLLists {
        std::vector<std::string> adLoad;             // "ad_load_urls"
        std::vector<std::string> onePixel;           // "one_px_urls"
        std::vector<std::string> click;              // "click_urls"
        std::vector<std::string> presentationError;  // "presentation_error_urls"
        platform::Value::Dictionary appIDToSKAdNetworkURLStrings;  // "overlay_urls_map"
    };
    // Where offline pings wait and how reachability is read: the shared ones unless a test says.
    struct Network {
        std::shared_ptr<GADPingsBufferManager> pingsBuffer;
        std::shared_ptr<GADNetwork> network;
    };

    static void addMonitorToAd(const std::shared_ptr<platform::Object>& ad, GADMonitorOwner& owner,
                               const std::shared_ptr<platform::UIView>& adView,
                               const platform::Value::Dictionary& adConfiguration);
    static std::shared_ptr<GADAdLifecycleEventPingMonitor> make(const std::shared_ptr<platform::Object>& ad,
                                                                const std::shared_ptr<platform::UIView>& adView,
                                                                URLLists lists, bool isUniversalOfflineAd,
                                                                bool flowControl, Network network = {});

    void handleAdLoadInContext(const std::shared_ptr<GADEventContext>& context);
    void handleOnePixelImpressionInContext(const std::shared_ptr<GADEventContext>& context);
    void handleClickInContext(const std::shared_ptr<GADEventContext>& context);
    void handlePresentationErrorInContext(const std::shared_ptr<GADEventContext>& context,
                                          const GADNotification& note);
    void handleNativeRequiredAssetErrorInContext(const std::shared_ptr<GADEventContext>& context);
    void handlePresentation();
    void handleMediationBannerRefreshInContext(const std::shared_ptr<GADEventContext>& context);
    void handleSKAdNetworkInteractionInContext(const std::shared_ptr<GADEventContext>& context,
                                               const GADNotification& note);
    void handleImpressionFlowControl(const GADNotification& note);

    void pingFlowControlURL(const std::optional<platform::URL>& url, std::shared_ptr<GADEventContext> context);

private:
    GADAdLifecycleEventPingMonitor(const std::shared_ptr<platform::Object>& ad,
                                   const std::shared_ptr<platform::UIView>& adView, URLLists lists,
                                   bool isUniversalOfflineAd, bool flowControl, Network network);
    void observe();
    void pingAdLoadURLsInContext(const std::shared_ptr<GADEventContext>& context);
    void pingOnePixelURLsInContext(const std::shared_ptr<GADEventContext>& context);
    void pingPresentationErrorURLsInContext(const std::shared_ptr<GADEventContext>& context, long firstPartyError,
                                            long thirdPartyError);
    void pingURLStrings(const std::vector<std::string>& strings, const std::optional<std::string>& analyticsEvent,
                        std::shared_ptr<GADEventContext> context, bool useFlowControl);
    void pingURL(const platform::URL& url, const std::shared_ptr<GADEventContext>& context);
    void handleFlowControlReply(const std::shared_ptr<const platform::HTTPURLResponse>& response,
                                const std::shared_ptr<GADEventContext>& context, int64_t startMilliseconds);

    const std::weak_ptr<platform::Object> ad_;
    const std::shared_ptr<GADEventContext> context_;
    const URLLists lists_;
    const bool isUniversalOfflineAd_;
    const bool flowControl_;
    const Network network_;

    std::mutex lock_;  // adView_, skAdNetworkSequence_
    std::weak_ptr<platform::UIView> adView_;
    long skAdNetworkSequence_ = 0;

    std::atomic<bool> presented_{false};
    std::atomic<bool> adLoadPinged_{false};
    std::atomic<bool> onePixelPinged_{false};
    std::atomic<bool> presentationErrorPinged_{false};
    std::atomic<bool> isRefresh_{false};
    std::atomic<bool> adEventValueObtained_{false};
    GADObserverCollection observers_;
};
