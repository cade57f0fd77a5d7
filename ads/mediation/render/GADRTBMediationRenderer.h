#pragma once
// The base of the renderers that drive new-protocol adapters: it keeps the render request,
// gives the loaded ad its event context and turns the adapter's ad events into notifications
// on the loaded ad, which the format and measurement monitors act on. The loaded ad owns the
// renderer (as a monitor); the renderer holds the ad weakly, so events that arrive after the
// ad is gone post nothing.
//
// Events may come from any thread; they post on it, except the full-screen ones, which post on
// the main thread. The first click report is the only one that counts as the ad's click.

#include <atomic>
#include <memory>
#include <mutex>

#include "ads/mediation/protocols/GADMediationAdEventDelegate.h"
#include "ads/request/render/GADAdRendering.h"

class GADAdContent;
class GADEventContext;

class GADRTBMediationRenderer : public GADAdRendering, public virtual GADMediationAdEventDelegate {
public:
    // Stores the request and makes the context; subclasses call it first, then start their load.
    void renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>& transaction,
                                     const platform::Value::Dictionary& adConfiguration,
                                     GADRenderCompletion completionHandler) override;

    void reportImpression() override;
    void reportClick() override;
    void willPresentFullScreenView() override;
    void didFailToPresentWithError(const platform::Error& error) override;
    void willDismissFullScreenView() override;
    void didDismissFullScreenView() override;

    std::shared_ptr<GADAdContent> adContent() const { return adContent_.lock(); }

protected:
    // Keeps the ad weakly and adds the renderer to it as a monitor.
    void loadAd(const std::shared_ptr<GADAdContent>& ad);
    // Posts "com.zivire.ad.click.did" {"sc": true} the first time only.
    void pingClickURLsWithoutDelegateCallbackOnce();
    void complete(std::optional<GADAds> ads, std::optional<GADErrors> errors, const GADAdRenderingMetadata& metadata);

    std::shared_ptr<const GADServerTransaction> transaction_;
    platform::Value::Dictionary adConfiguration_;
    std::shared_ptr<GADEventContext> context_;

private:
    std::mutex lock_;
    GADRenderCompletion renderCompletionHandler_;
    std::weak_ptr<GADAdContent> adContent_;
    std::atomic<bool> clickEventReceived_{false};
};
