/*
 * Carries a creative from its HTML to one of two ends: an error handed to the render's completion,
 * or the subclass's `loaded` block, which has to call the completion itself.
 */
#include "ads/render/renderers/GADInlineAdRenderer.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/render/monitors/GADAdLoadMonitor.h"
#include "ads/render/web/GADWebAdView.h"
#include "platform/core/DispatchQueue.h"

namespace {
constexpr const char* kCreativeNotTextMessage = "The ad's HTML is missing or is not text.";
}  // namespace

bool GADInlineAdRenderer::failWithoutHTML(const GADInlineCreative& creative, const GADRenderCompletion& completion) {
    if (creative.html) return false;
    // Queued even when already on the main thread, so the completion does not run inside the
    // caller's render call.
    platform::DispatchQueue::main()->async([completion] {
        completion(std::nullopt, GADErrors{GADErrorWithCode(GADErrorServerError, kCreativeNotTextMessage)},
                   GADInlineRenderingMetadata());
    });
    return true;
}

void GADInlineAdRenderer::loadCreative(const std::shared_ptr<GADWebAdView>& webAdView, const GADInlineCreative& creative,
                                       const GADRenderCompletion& completion, std::function<void()> loaded) {
    adLoadMonitor_ = GADAdLoadMonitor::make(webAdView, [completion, loaded = std::move(loaded)](std::optional<platform::Error> error) {
        if (error) {
            completion(std::nullopt, GADErrors{*error}, GADInlineRenderingMetadata());
            return;
        }
        loaded();
    });
    // Weak, so a pending load does not keep the renderer. Whoever starts a render must hold it
    // until the completion: once it is gone, the load's result is dropped here.
    std::weak_ptr<GADInlineAdRenderer> weakSelf = std::static_pointer_cast<GADInlineAdRenderer>(shared_from_this());
    webAdView->loadHTMLString(*creative.html, creative.baseURL, [weakSelf](std::optional<platform::Error> error) {
        if (auto renderer = weakSelf.lock()) renderer->adLoadMonitor_->assetsDidFinishLoadWithError(error);
    });
}
