#pragma once
// Builds one ad's Active View units and hands them to the Active View page (when the ad
// configuration has an "active_view" dictionary) and to the creative (when it asked for updates).
// The first page update after the impression only starts loading the page; a page reply
// {"response": "untrackActiveViewUnit"} ends the unit for the page. The unloaded unit is sent
// once, as the final report, bounded by "active_view_untrack_ti".
//
// All state lives on the serial queue "com.zivire.vorov.n.active-view-reporter"; what needs the
// main thread (screen, orientation, device volume) is gathered there first; script evaluation in
// the creative runs on the main queue. Blocks hold the reporter weakly.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ads/measure/activeview/GADActiveViewUnit.h"
#include "platform/foundation/Value.h"

class GADActiveViewContext;
class GADJavascriptEvaluating;
namespace platform {
class DispatchQueue;
class UIView;
}  // namespace platform

class GADActiveViewReporter : public std::enable_shared_from_this<GADActiveViewReporter> {
public:
    static std::shared_ptr<GADActiveViewReporter> make(std::string adFormat,
                                                       std::optional<platform::Value::Dictionary> activeViewConfiguration,
                                                       const std::shared_ptr<GADJavascriptEvaluating>& reportingJSContext,
                                                       const std::shared_ptr<platform::UIView>& adView,
                                                       std::string adEventContextIdentifier, bool analyticsLoggingEnabled);

    void setAdViewNeedsActiveViewUpdates(bool needsUpdates);
    void setAdDidMakeImpression(bool impression);
    void setVisibilityInformation(platform::Value::Dictionary information);
    void updateActiveViewStatusWithUnloaded(bool unloaded);
    void updateActiveViewScrollStatus(const platform::Value::Dictionary& scrollInfo);
    // True once the page untracked the unit or the final report ended.
    bool unitDone();

private:
    GADActiveViewReporter() = default;
    // Reporter queue only.
    bool shouldSkipUpdate() const;
    void reportUnit(bool unloaded);
    void updateActiveViewStatus(platform::Value::Dictionary update);
    void updateActiveViewStatusWithCompletion(platform::Value::Dictionary update,
                                              std::function<void(std::optional<platform::Value::Dictionary>)> completion);
    void finishActiveViewStatusUpdate(platform::Value::Dictionary update);
    void endUnit();
    void asynchronouslyLoadActiveViewContext();
    // Main thread.
    GADActiveViewUnit mainThreadParameters() const;
    void evaluateInCreative(const std::string& script);

    std::shared_ptr<platform::DispatchQueue> queue_;
    std::shared_ptr<GADActiveViewContext> activeViewContext_;
    bool loadingContext_ = false;
    bool adViewNeedsActiveViewUpdates_ = false;
    bool adDidMakeImpression_ = false;
    bool analyticsLoggingEnabled_ = false;
    std::weak_ptr<platform::UIView> adView_;
    std::weak_ptr<GADJavascriptEvaluating> reportingJSContext_;
    bool unitDone_ = false;
    std::string adFormat_;
    std::string adEventContextIdentifier_;
    std::optional<platform::Value::Dictionary> activeViewConfiguration_;
    std::optional<platform::Value::Dictionary> visibilityInformation_;
    GADActiveViewUnit mainThreadParameters_;
    std::atomic<bool> finishing_{false};
    bool enableAudioSignals_ = false;
    bool checkStatusBeforeUpdate_ = true;
    bool useCachedOrientation_ = true;
};
