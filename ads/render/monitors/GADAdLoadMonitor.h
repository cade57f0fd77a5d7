#pragma once
// Lets a creative hold back the end of its ad's load ("delayPageLoaded" with "start", "stop" or
// "cancel"): the load completes once the renderer's own loading is done and every "start" has
// been matched by a "stop", or at once, with internal error 7, on "cancel". The completion
// handler is called once. Actions may arrive on any thread; all state is kept on the main thread.

#include <functional>
#include <memory>
#include <optional>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/foundation/Error.h"

inline constexpr const char* kGADDelayPageLoadedAction = "com.zivire.ad.action.received.delayPageLoaded";

class GADAdLoadMonitor : public std::enable_shared_from_this<GADAdLoadMonitor> {
public:
    using Completion = std::function<void(std::optional<platform::Error> error)>;

    static std::shared_ptr<GADAdLoadMonitor> make(const std::shared_ptr<platform::Object>& messageSource,
                                                  Completion completionHandler);

    // The renderer's own loading is done.
    void assetsDidFinishLoadWithError(const std::optional<platform::Error>& error);
    void handleDelayLoadWithParameters(const platform::Value::Dictionary& parameters);
    void updateLoadStatusWithError(const std::optional<platform::Error>& error);
    void loadingAndRenderingCompletedWithError(const std::optional<platform::Error>& error);

    size_t unmatchedStartDelayCount() const { return unmatchedStartDelayCount_; }

private:
    GADAdLoadMonitor() = default;

    GADObserverCollection observers_;
    Completion completionHandler_;
    size_t unmatchedStartDelayCount_ = 0;
    bool assetsDidFinishLoad_ = false;
};
