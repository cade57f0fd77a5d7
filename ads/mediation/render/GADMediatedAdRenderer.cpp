/*
 * Runs one load through an ad network adapter. renderWithServerTransaction stores the request and
 * finds the adapter class, loadOnMainQueue makes the adapter, hands it the renderer as its
 * connector and asks for the ad, and the first outcome to reach completeOnce answers the render.
 * Callbacks tied to one ad format only log here, while failures, clicks and leaving the
 * application are handled whatever the format. The getters answer the adapter's questions from the
 * stored configuration, the targeting and the app-wide settings. lock_ guards the completion, the
 * metadata and the loaded ad.
 */
#include "ads/mediation/render/GADMediatedAdRenderer.h"

#include <algorithm>

#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/mediation/config/GADMediationEntries.h"
#include "ads/mediation/registry/GADAdapterInstances.h"
#include "ads/mediation/render/GADMediationClassLookup.h"
#include "ads/mediation/render/GADMediationNotifications.h"
#include "ads/mediation/render/GADMediationRendererSupport.h"
#include "ads/core/events/GADApplicationLeaveNotification.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/click/GADOpenActionMonitor.h"
#include "ads/request/load/GADAdContent.h"
#include "ads/request/load/GADRequestConfiguration.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/render/GADServerTransaction.h"
#include "platform/core/DispatchQueue.h"

GADMediatedAdRenderer::~GADMediatedAdRenderer() {
    // The adapter may outlive the renderer, so it is told to stop being its delegate; adapter_ is
    // null when no adapter was made.
    if (adapter_) GADCallAdapter([&] { adapter_->stopBeingDelegate(); });
}

void GADMediatedAdRenderer::renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>& transaction,
                                                        const platform::Value::Dictionary& adConfiguration,
                                                        GADRenderCompletion completionHandler) {
    transaction_ = transaction;
    adConfiguration_ = adConfiguration;
    std::optional<platform::Error> lookupError;
    // A lookup error is carried to the main queue and answered there, so a failed lookup does not
    // call the completion from inside this call.
    adapterClass_ = GADAdapterClassForConfiguration(adConfiguration, &lookupError,
                                                    {kGADMAdNetworkAdapterProtocol, formatSelector()});
    {
        // Both are in place before the load is queued, since completeOnce() takes them from here.
        // The name is worked out even when the lookup found no class, so a failure's metadata is
        // filled too.
        std::lock_guard guard(lock_);
        renderCompletionHandler_ = std::move(completionHandler);
        metadata_.adNetworkClassName = GADAdapterClassNameForConfiguration(adapterClass_, adConfiguration);
    }
    auto self = std::static_pointer_cast<GADMediatedAdRenderer>(shared_from_this());
    // self keeps the renderer alive until the load has started, and the error is captured by value
    // because the local is gone by then.
    platform::DispatchQueue::main()->async([self, lookupError] { self->loadOnMainQueue(lookupError); });
}

void GADMediatedAdRenderer::loadOnMainQueue(std::optional<platform::Error> lookupError) {
    if (adapterClass_) adapter_ = GADCreateAdapterInstance<GADMAdNetworkAdapter>(*adapterClass_);
    if (!adapter_) {
        // The lookup's own error comes first; code 8 covers a class that was found but gave no
        // adapter.
        completeOnce(std::nullopt, GADErrors{lookupError.value_or(GADErrorWithCode(8))});
        return;
    }
    auto self = std::static_pointer_cast<GADMediatedAdRenderer>(shared_from_this());
    std::optional<std::string> thrown = GADCallAdapter([&] {
        // The connector is set first, as the adapter may ask it for parameters or report back
        // during requestAd().
        adapter_->initWithGADMAdNetworkConnector(self);
        requestAd(*adapter_);
    });
    // An exception in the adapter ends the load as a failure; if the adapter had already delivered
    // an ad, failLoad() invalidates that ad instead.
    if (thrown) failLoad(std::nullopt);
}

// Returns whether this call decided the load. The first caller turns the flag and gets true; a
// later one gets false and its ads or errors are dropped.
bool GADMediatedAdRenderer::completeOnce(std::optional<GADAds> ads, std::optional<GADErrors> errors) {
    if (adLoadCompleted_.exchange(true)) return false;
    GADRenderCompletion completion;
    GADAdRenderingMetadata metadata;
    {
        std::lock_guard guard(lock_);
        // Decided once: the completion is not kept by a renderer that its loaded ad owns.
        completion = std::move(renderCompletionHandler_);
        // A moved-from callable is not sure to be empty, so it is cleared explicitly to let go of
        // its captures.
        renderCompletionHandler_ = nullptr;
        metadata = metadata_;
    }
    // Called with lock_ released, as a completion that reaches loadedAd() has to take it again.
    if (completion) completion(std::move(ads), std::move(errors), metadata);
    return true;
}

// With no error given, the answer carries internal code 1. A failure that follows another one does
// nothing when no ad was recorded.
void GADMediatedAdRenderer::failLoad(const std::optional<platform::Error>& error) {
    if (completeOnce(std::nullopt, GADErrors{error.value_or(GADInternalErrorWithCode(1, "Mediation error."))})) return;
    // The ad already loaded: a late failure must not answer the render again.
    if (auto ad = loadedAd()) GADPostNotification(kGADAdInvalidatedNotification, ad);
}

void GADMediatedAdRenderer::setLoadedAd(const std::shared_ptr<GADAdContent>& ad) {
    std::lock_guard guard(lock_);
    loadedAd_ = ad;
}

std::shared_ptr<GADAdContent> GADMediatedAdRenderer::loadedAd() const {
    std::lock_guard guard(lock_);
    // Only a weak pointer is kept, because the ad owns its renderer; the result is null before a
    // load and after the ad is gone.
    return loadedAd_.lock();
}

void GADMediatedAdRenderer::reportClick() {
    // exchange() returns the old value, so the first click posts and the rest return here, even
    // from several threads.
    if (clickReceived_.exchange(true)) return;
    GADPostNotification(kGADClickNotification, loadedAd(), platform::Value::Dictionary{{"sc", platform::Value(true)}});
}

std::shared_ptr<GADTargeting> GADMediatedAdRenderer::targeting() const {
    return transaction_ ? GADMediationTargeting(*transaction_) : nullptr;
}

void GADMediatedAdRenderer::logWrongFormat(const char* callbackKind, GADMAdNetworkAdapter& adapter) {
    GADLogErrorEventWithFormat(nullptr, std::string("Adapter calling ") + callbackKind + " callback. Adapter: %@, Renderer: %@.",
                               adapterClass_.value_or(""), std::string(rendererName()));
}

void GADMediatedAdRenderer::logDeprecated(const char* method, GADMAdNetworkAdapter&) {
    GADLogErrorEventWithFormat(nullptr, "Mediation adapter %@ is using deprecated API %s", adapterClass_.value_or(""),
                               std::string(method));
}

std::optional<std::string> GADMediatedAdRenderer::publisherId() const {
    return GADMediationEntriesFromAdConfiguration(adConfiguration_).publisherID;
}

std::optional<platform::Value::Dictionary> GADMediatedAdRenderer::credentials() const {
    return GADMediationCredentialData(adConfiguration_);
}

bool GADMediatedAdRenderer::testMode() const { return GADMediationEntriesFromAdConfiguration(adConfiguration_).testModeEnabled; }

std::shared_ptr<GADAdNetworkExtras> GADMediatedAdRenderer::networkExtras() const {
    return adapterClass_ ? GADMediationExtras(targeting(), *adapterClass_) : nullptr;
}

std::optional<platform::Value> GADMediatedAdRenderer::childDirectedTreatment() const {
    std::optional<bool> tag = GADMobileAds::sharedInstance().requestConfiguration().tagForChildDirectedTreatment();
    // There are three states: no tag gives no value, while a tag of false gives a value holding
    // false, so an adapter can tell unset from denied.
    return tag ? std::optional<platform::Value>(platform::Value(*tag)) : std::nullopt;
}

std::optional<std::string> GADMediatedAdRenderer::maxAdContentRating() const {
    std::string setting = GADSettings::sharedInstance()->stringForKey("max_ad_content_rating");
    // A non-empty setting wins over the rating in the request configuration.
    if (!setting.empty()) return setting;
    return GADMobileAds::sharedInstance().requestConfiguration().maxAdContentRating();
}

std::optional<platform::Value> GADMediatedAdRenderer::underAgeOfConsent() const {
    std::optional<bool> tag = GADMobileAds::sharedInstance().requestConfiguration().tagForUnderAgeOfConsent();
    return tag ? std::optional<platform::Value>(platform::Value(*tag)) : std::nullopt;
}

std::optional<std::vector<std::string>> GADMediatedAdRenderer::userKeywords() const {
    auto requestTargeting = targeting();
    if (!requestTargeting || !requestTargeting->keywords()) return std::nullopt;
    return std::vector<std::string>(requestTargeting->keywords()->begin(), requestTargeting->keywords()->end());
}

float GADMediatedAdRenderer::adVolume() const {
    // The volume is held between 0 and 1: 1.5 becomes 1 and -0.2 becomes 0.
    return std::clamp(GADMobileAds::sharedInstance().applicationVolume(), 0.0f, 1.0f);
}

bool GADMediatedAdRenderer::adMuted() const { return GADMobileAds::sharedInstance().isApplicationMuted(); }

std::shared_ptr<platform::UIViewController> GADMediatedAdRenderer::viewControllerForPresentingModalView() {
    return GADMediationPresentingViewController(loadedAd(), targeting());
}

void GADMediatedAdRenderer::adapterDidFailAd(GADMAdNetworkAdapter&, const std::optional<platform::Error>& error) {
    failLoad(error);
}

void GADMediatedAdRenderer::adapterDidReceiveAdView(GADMAdNetworkAdapter& adapter, std::shared_ptr<platform::UIView>) {
    logWrongFormat("banner", adapter);
}

void GADMediatedAdRenderer::adapterClickDidOccurInBanner(GADMAdNetworkAdapter& adapter, std::shared_ptr<platform::UIView>) {
    logDeprecated("-[GADMediatedAdRenderer adapter:clickDidOccurInBanner:]", adapter);
    adapterDidGetAdClick(adapter);
}

void GADMediatedAdRenderer::adapterDidReceiveMediatedUnifiedNativeAd(GADMAdNetworkAdapter& adapter,
                                                                     std::shared_ptr<platform::Object>) {
    logWrongFormat("native", adapter);
}

void GADMediatedAdRenderer::adapterDidReceiveInterstitial(GADMAdNetworkAdapter& adapter, std::shared_ptr<platform::Object>) {
    logDeprecated("-[GADMediatedAdRenderer adapter:didReceiveInterstitial:]", adapter);
    // Resolves to the overload without the ad object, so both forms of the callback end alike.
    adapterDidReceiveInterstitial(adapter);
}

void GADMediatedAdRenderer::adapterDidFailInterstitial(GADMAdNetworkAdapter& adapter,
                                                       const std::optional<platform::Error>& error) {
    logDeprecated("-[GADMediatedAdRenderer adapter:didFailInterstitial:]", adapter);
    adapterDidFailAd(adapter, error);
}

void GADMediatedAdRenderer::adapterDidReceiveInterstitial(GADMAdNetworkAdapter& adapter) {
    logWrongFormat("interstitial", adapter);
}
void GADMediatedAdRenderer::adapterWillPresentFullScreenModal(GADMAdNetworkAdapter& adapter) {
    logWrongFormat("banner", adapter);
}
void GADMediatedAdRenderer::adapterWillDismissFullScreenModal(GADMAdNetworkAdapter& adapter) {
    logWrongFormat("banner", adapter);
}
void GADMediatedAdRenderer::adapterDidDismissFullScreenModal(GADMAdNetworkAdapter& adapter) {
    logWrongFormat("banner", adapter);
}
void GADMediatedAdRenderer::adapterWillPresentInterstitial(GADMAdNetworkAdapter& adapter) {
    logWrongFormat("interstitial", adapter);
}
void GADMediatedAdRenderer::adapterWillDismissInterstitial(GADMAdNetworkAdapter& adapter) {
    logWrongFormat("interstitial", adapter);
}
void GADMediatedAdRenderer::adapterDidDismissInterstitial(GADMAdNetworkAdapter& adapter) {
    logWrongFormat("interstitial", adapter);
}

void GADMediatedAdRenderer::adapterDidGetAdClick(GADMAdNetworkAdapter&) {
    // Posted for each click the adapter reports, whereas reportClick() posts once per renderer.
    GADPostNotification(kGADAdapterClickNotification, loadedAd());
    reportClick();
}

void GADMediatedAdRenderer::adapterWillLeaveApplication(GADMAdNetworkAdapter&) {
    // Leaving counts as a click, posted before the leave notification. A click and then leaving
    // gives one click notification; leaving alone gives one as well.
    reportClick();
    GADPostNotification(kGADApplicationLeaveWillNotification, loadedAd());
}
