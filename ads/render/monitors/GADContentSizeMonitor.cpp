/*
 * Keeps the last known content height and posts a notification on the ad when it changes. The
 * creative's own action goes straight to updateContentHeight, while a size change of the ad view
 * first runs a script in the page and waits for its answer. Both paths end in the same comparison,
 * which drops repeated heights.
 */
#include "ads/render/monitors/GADContentSizeMonitor.h"

#include "ads/core/logging/GADLogger.h"
#include "ads/render/monitors/GADActionParameters.h"
#include "ads/render/views/GADFluidSizedAdView.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewController.h"
#include "ads/request/load/GADAdContent.h"

namespace {
// Equal to the initial lastObservedContentHeight_, so a failed question before the first real
// height posts nothing.
constexpr double kNoHeight = -1;
}  // namespace

std::shared_ptr<GADContentSizeMonitor> GADContentSizeMonitor::make(const std::shared_ptr<GADWebAdView>& webAdView,
                                                                   const std::shared_ptr<GADAdContent>& ad) {
    std::shared_ptr<GADContentSizeMonitor> monitor(new GADContentSizeMonitor());
    monitor->ad_ = ad;
    // Taken once, here. Without a web ad view the pointer stays empty and every question is
    // answered with -1.
    if (webAdView) monitor->webViewController_ = webAdView->webViewController();
    std::weak_ptr<GADContentSizeMonitor> weakMonitor = monitor;
    const auto& main = platform::OperationQueue::mainQueue();
    monitor->observers_.addObserverForName(
        kGADAdViewSizeChangeNotification, webAdView, main, [weakMonitor](const GADNotification&) {
            auto strong = weakMonitor.lock();
            if (!strong) return;
            strong->updateContentHeightWithCompletionHandler([weakMonitor](double height) {
                // A valid height was already recorded before the completion runs, so this call
                // matters for a failure: after 250 it records and posts -1, and the next 250 is
                // posted again.
                if (auto again = weakMonitor.lock()) again->updateContentHeight(height);
            });
        });
    monitor->observers_.addObserverForName(
        kGADContentSizeAction, webAdView, main, [weakMonitor](const GADNotification& notification) {
            if (auto strong = weakMonitor.lock()) {
                // A missing "height" reads as 0, not -1, and is posted as a change unless the last
                // height was 0 too.
                strong->updateContentHeight(
                    GADActionParameterDouble(GADActionParametersOfNotification(notification), "height", 0));
            }
        });
    return monitor;
}

void GADContentSizeMonitor::updateContentHeightWithCompletionHandler(std::function<void(double height)> completion) {
    auto controller = webViewController_.lock();
    if (!controller) {
        // On this path the completion runs before the method returns, so callers must be ready for
        // both orders.
        if (completion) completion(kNoHeight);
        return;
    }
    std::weak_ptr<GADContentSizeMonitor> weakSelf = weak_from_this();
    controller->asyncEvaluateJavaScriptFromString(
        "VIRA_GetContentHeight()",
        [weakSelf, completion](std::optional<platform::Value> result, std::optional<platform::Error> error) {
            double height = kNoHeight;
            // The space before each "%@" is a no-break space.
            if (error || !result || (result->isString() && result->asString()->empty())) {
                GADLogger::sharedInstance().logFeature(
                    nullptr, "error", "Could not get content height from ad JavaScript.\u00a0%@",
                    error ? platform::Value(error->localizedDescription()) : platform::Value());
            } else if (result->isNumber() && !result->isBool()) {
                // The isBool() test keeps an answer of true from being taken for a height.
                height = result->doubleValue();
                if (auto self = weakSelf.lock()) self->updateContentHeight(height);
            } else {
                // A non-empty text ends up here as well, even "250": the page has to answer with a
                // number.
                GADLogger::sharedInstance().logFeature(nullptr, "error", "Not a valid height value:\u00a0%@", *result);
            }
            if (completion) completion(height);
        });
}

void GADContentSizeMonitor::updateContentHeight(double height) {
    if (height == lastObservedContentHeight_) return;
    // Recorded before posting, so an observer that causes the same height to be reported again is
    // stopped by the comparison above.
    lastObservedContentHeight_ = height;
    auto ad = ad_.lock();
    if (!ad) return;
    GADPostNotification(kGADAdSizeChangeNotification, ad, platform::Value::Dictionary{{"height", height}});
}
