#pragma once
// The Active View page: a hidden script page (setting "av_html_url") loaded once per process,
// which receives each ad's unit through "zivire.vira.activeview.getActiveViewResponseUsingUpdate"
// (or, with "active_view_async_js" on, as an asynchronous call of its global function) and answers
// whether the unit is still tracked. Analytics events the page logs reach the
// analytics bridge.
//
// One load at a time: callers that ask while a load is under way wait for it; a failed load
// answers them with its error and the next caller starts a new load, as it does once the loaded
// page's web process has ended. Callbacks run on a global queue.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class GADAnalyticsEventMonitor;
class GADEventContext;
class GADJSContext;
class GADObserverCollection;

inline constexpr const char* kGADActiveViewFunctionName = "zivire.vira.activeview.getActiveViewResponseUsingUpdate";
// The page's global function of the asynchronous call ("active_view_async_js").
inline constexpr const char* kGADActiveViewAsyncFunctionName = "VIRA_handleActiveViewUpdateWithResponse";

class GADActiveViewContext : public std::enable_shared_from_this<GADActiveViewContext> {
public:
    using LoadCompletion = std::function<void(std::shared_ptr<GADActiveViewContext>, std::optional<platform::Error>)>;
    using UpdateCompletion =
        std::function<void(std::optional<platform::Value::Dictionary> reply, std::optional<platform::Error> error)>;

    static void loadWithEventContext(std::shared_ptr<GADEventContext> eventContext, LoadCompletion completion);
    // The process's page, loaded on first use and kept while its web process lives.
    static void asyncActiveViewContext(LoadCompletion completion);

    void setJSContext(std::shared_ptr<GADJSContext> context);
    const std::shared_ptr<GADJSContext>& jsContext() const { return jsContext_; }
    // Calls the page's function with `signals` ({"unit": unit}); the reply's dictionary or an error.
    void updateActiveViewWithSignals(const std::optional<platform::Value::Dictionary>& signals, UpdateCompletion completion);

private:
    GADActiveViewContext() = default;
    static std::shared_ptr<GADObserverCollection> forgetWhenItsProcessEnds(const std::shared_ptr<GADActiveViewContext>& context);
    std::shared_ptr<GADJSContext> jsContext_;
    std::shared_ptr<GADAnalyticsEventMonitor> analyticsMonitor_;
};
