/*
 * Drives the load of a custom event ad and relays its outcome and clicks. Rendering stores the
 * completion handler and hops to the main queue, where the class name is resolved and requestAd is
 * called under an exception guard. Results flow through answer, which either keeps the handler for
 * further answers or releases it for good. The handler, class name and loaded ad are guarded by
 * lock_; click events are posted with the loaded ad as their object.
 */
#include "ads/mediation/render/GADCustomEventAdRenderer.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADApplicationLeaveNotification.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/mediation/config/GADMediationEntries.h"
#include "ads/mediation/registry/GADAdapterInstances.h"
#include "ads/mediation/render/GADCustomEventRequest.h"
#include "ads/mediation/render/GADMediationClassLookup.h"
#include "ads/mediation/render/GADMediationRendererSupport.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/click/GADOpenActionMonitor.h"
#include "ads/request/load/GADAdContent.h"
#include "ads/request/render/GADServerTransaction.h"
#include "platform/core/DispatchQueue.h"

void GADCustomEventAdRenderer::renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>& transaction,
                                                           const platform::Value::Dictionary& adConfiguration,
                                                           GADRenderCompletion completionHandler) {
    {
        std::lock_guard guard(lock_);
        renderCompletionHandler_ = std::move(completionHandler);
    }
    // Both members are set before the block is queued, because loadOnMainQueue reads them without
    // the lock.
    transaction_ = transaction;
    adConfiguration_ = adConfiguration;
    // The block owns a strong reference, so the renderer survives until the load has started even
    // if its caller lets go.
    auto self = std::static_pointer_cast<GADCustomEventAdRenderer>(shared_from_this());
    platform::DispatchQueue::main()->async([self] { self->loadOnMainQueue(); });
}

void GADCustomEventAdRenderer::loadOnMainQueue() {
    std::optional<platform::Error> error;
    std::optional<std::string> className = GADCustomEventClassFromDictionary(adConfiguration_, protocolName(), &error);
    if (!className) {
        // Code 8 is used only when the class lookup failed without supplying an error of its own.
        complete(std::nullopt, GADErrors{error.value_or(GADErrorWithCode(8))});
        return;
    }
    {
        std::lock_guard guard(lock_);
        className_ = *className;
    }
    GADLogger::sharedInstance().logFeature(nullptr, "error", deprecationFormat(), *className);
    const GADMediationEntries entries = GADMediationEntriesFromAdConfiguration(adConfiguration_);
    auto request = std::make_shared<const GADCustomEventRequest>(targeting(), entries.customEventLabel);
    // Stays false if requestAd throws before the assignment; the outcome is judged after the
    // guard.
    bool requested = false;
    std::optional<std::string> thrown = GADCallAdapter([&] {
        requested = requestAd(*className, entries.customEventParameter, entries.customEventLabel, request);
    });
    // A class whose factory makes nothing of the protocol, or that throws, answers no ad.
    if (thrown || !requested) complete(std::nullopt, GADErrors{GADInternalErrorWithCode(1, "Mediation error.")});
}

// Leaves the handler in place, so a later answer can still reach it.
void GADCustomEventAdRenderer::complete(std::optional<GADAds> ads, std::optional<GADErrors> errors) {
    answer(std::move(ads), std::move(errors), false);
}

// Takes the handler away, so answers that come after this one find none and do nothing.
void GADCustomEventAdRenderer::completeDecidedLoad(std::optional<GADAds> ads, std::optional<GADErrors> errors) {
    answer(std::move(ads), std::move(errors), true);
}

void GADCustomEventAdRenderer::answer(std::optional<GADAds> ads, std::optional<GADErrors> errors,
                                      bool releaseCompletion) {
    GADRenderCompletion completion;
    {
        std::lock_guard guard(lock_);
        completion = releaseCompletion ? std::move(renderCompletionHandler_) : renderCompletionHandler_;
        // A moved-from handler is not guaranteed to be empty, so it is cleared explicitly for the
        // test below.
        if (releaseCompletion) renderCompletionHandler_ = nullptr;
    }
    GADAdRenderingMetadata metadata;
    metadata.adNetworkClassName = kGADCustomEventsAdapterClassName;
    // Called after the lock is released, so a handler may call back into the renderer, for example
    // loadedAd(), without blocking on it.
    if (completion) completion(std::move(ads), std::move(errors), metadata);
}

void GADCustomEventAdRenderer::setLoadedAd(const std::shared_ptr<GADAdContent>& ad) {
    std::lock_guard guard(lock_);
    loadedAd_ = ad;
}

std::shared_ptr<GADAdContent> GADCustomEventAdRenderer::loadedAd() const {
    std::lock_guard guard(lock_);
    // The renderer holds the ad weakly; the result is null once its owners have dropped it or if
    // none was set.
    return loadedAd_.lock();
}

std::string GADCustomEventAdRenderer::customEventClassName() const {
    std::lock_guard guard(lock_);
    return className_;
}

std::shared_ptr<GADTargeting> GADCustomEventAdRenderer::targeting() const {
    return transaction_ ? GADMediationTargeting(*transaction_) : nullptr;
}

void GADCustomEventAdRenderer::reportClick() {
    // The atomic exchange lets one caller through, so repeated or concurrent clicks post a single
    // notification.
    if (clickReceived_.exchange(true)) return;
    GADPostNotification(kGADClickNotification, loadedAd(), platform::Value::Dictionary{{"sc", platform::Value(true)}});
}

void GADCustomEventAdRenderer::postAdapterClickAndReportClick() {
    // Posted on each call, whereas the click that follows is limited to the first.
    GADPostNotification(kGADAdapterClickNotification, loadedAd());
    reportClick();
}

void GADCustomEventAdRenderer::reportClickAndLeaveApplication() {
    // The click goes out before the leave notification; if it was already reported, the leave is
    // still posted.
    reportClick();
    GADPostNotification(kGADApplicationLeaveWillNotification, loadedAd());
}
