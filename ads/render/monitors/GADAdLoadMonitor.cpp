/*
 * Decides when an ad's load counts as finished, from the renderer's report and the creative's
 * delay actions. Each of them changes its part of the state and then calls
 * updateLoadStatusWithError, which either keeps waiting or goes on to the completion handler. An
 * error skips the waiting.
 */
#include "ads/render/monitors/GADAdLoadMonitor.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/render/monitors/GADActionParameters.h"

namespace {
constexpr int64_t kCancelledByCreativeCode = 7;
}  // namespace

std::shared_ptr<GADAdLoadMonitor> GADAdLoadMonitor::make(const std::shared_ptr<platform::Object>& messageSource,
                                                         Completion completionHandler) {
    std::shared_ptr<GADAdLoadMonitor> monitor(new GADAdLoadMonitor());
    monitor->completionHandler_ = std::move(completionHandler);
    std::weak_ptr<GADAdLoadMonitor> weakMonitor = monitor;
    monitor->observers_.addObserverForName(
        kGADDelayPageLoadedAction, messageSource, nullptr, [weakMonitor](const GADNotification& notification) {
            const platform::Value::Dictionary* parameters = GADActionParametersOfNotification(notification);
            if (!parameters) return;
            // The dictionary is copied into the block because the pointer comes from the
            // notification, which may be gone when the main thread gets to it.
            GADRunOnMainThread([weakMonitor, parameters = *parameters] {
                if (auto strong = weakMonitor.lock()) strong->handleDelayLoadWithParameters(parameters);
            });
        });
    return monitor;
}

void GADAdLoadMonitor::handleDelayLoadWithParameters(const platform::Value::Dictionary& parameters) {
    // Tested first and by presence, so "cancel" wins over a "start" or "stop" in the same action,
    // whatever its value.
    if (GADActionParameterPresent(&parameters, "cancel")) {
        updateLoadStatusWithError(
            GADInternalErrorWithCode(kCancelledByCreativeCode, "Creative cancelled delay page load request."));
        return;
    }
    if (GADActionParameterPresent(&parameters, "start")) {
        ++unmatchedStartDelayCount_;
    } else if (GADActionParameterPresent(&parameters, "stop")) {
        // The count is unsigned: without this test a stray "stop" at 0 would wrap it to a huge
        // number and hold the load back.
        if (unmatchedStartDelayCount_ > 0) --unmatchedStartDelayCount_;
    }
    updateLoadStatusWithError(std::nullopt);
}

void GADAdLoadMonitor::assetsDidFinishLoadWithError(const std::optional<platform::Error>& error) {
    assetsDidFinishLoad_ = true;
    updateLoadStatusWithError(error);
}

void GADAdLoadMonitor::updateLoadStatusWithError(const std::optional<platform::Error>& error) {
    // After "start", "start", "stop" the count is 1 and a loaded ad still waits; the next "stop"
    // makes it 0 and completes the load.
    if (!error && (unmatchedStartDelayCount_ > 0 || !assetsDidFinishLoad_)) return;
    loadingAndRenderingCompletedWithError(error);
}

void GADAdLoadMonitor::loadingAndRenderingCompletedWithError(const std::optional<platform::Error>& error) {
    if (!completionHandler_) return;
    // The handler is moved out and the field cleared before the call, so a handler that calls back
    // into the monitor finds none and cannot run twice.
    Completion completion = std::move(completionHandler_);
    completionHandler_ = nullptr;
    completion(error);
}
