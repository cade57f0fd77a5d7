#pragma once
// Answers a creative's requests for view and click signals: the creative's script context posts
// "getViewSignals" or "getClickSignals" actions on the bus, and the monitor calls back into that
// context with the click-signal collector's value for the ad's view. A native ad's monitor follows
// the view the application registers for the ad ("com.zivire.mt.native-ad.track-view.did" posted
// for the ad, the view under "view"). Holds the context and the view weakly; everything runs on
// the posting thread (the main thread for creative actions).

#include <memory>
#include <string>

#include "ads/core/events/GADNativeAdTrackViewNotification.h"
#include "ads/core/events/GADObserverCollection.h"

namespace platform {
class UIView;
}

inline constexpr const char* kGADGetViewSignalsActionNotification = "com.zivire.ad.action.received.getViewSignals";
inline constexpr const char* kGADGetClickSignalsActionNotification = "com.zivire.ad.action.received.getClickSignals";

// The two operations the monitor needs of the touch and click signal module: each writes its
// value into `output` and reports whether it did.
class GADClickSignalCollecting {
public:
    virtual ~GADClickSignalCollecting() = default;
    virtual bool writeViewValue(std::string& output, const std::shared_ptr<platform::UIView>& adView) = 0;
    virtual bool writeClickValue(std::string& output, const std::string& clickString,
                                 const std::shared_ptr<platform::UIView>& adView) = 0;
};

class GADSignalsMonitor : public std::enable_shared_from_this<GADSignalsMonitor> {
public:
    // `jsContext` is the creative's script context (a GADJavascriptEvaluating) whose actions the
    // monitor answers; `adContent` the loaded ad whose track-view posts replace the view.
    static std::shared_ptr<GADSignalsMonitor> make(const std::shared_ptr<platform::Object>& jsContext,
                                                   const std::shared_ptr<platform::Object>& adContent,
                                                   const std::shared_ptr<platform::UIView>& adView,
                                                   std::shared_ptr<GADClickSignalCollecting> collector);

    // The view the application registered as the native ad's view (a later one replaces it); a
    // track-view post without a view clears it.
    void setAdView(const std::shared_ptr<platform::UIView>& adView) { adView_ = adView; }
    void sendViewSignalsToJSContextWithEventID(const std::string& eventID);
    void sendClickSignalsToJSContextWithEventID(const std::string& eventID, const std::string& clickString);

private:
    GADSignalsMonitor() = default;
    void observe(const std::shared_ptr<platform::Object>& jsContext, const std::shared_ptr<platform::Object>& adContent);
    void answer(const char* function, const std::string& eventID, bool written, const std::string& value);

    std::weak_ptr<platform::UIView> adView_;
    std::weak_ptr<platform::Object> jsContext_;
    std::shared_ptr<GADClickSignalCollecting> collector_;
    GADObserverCollection observers_;
};
