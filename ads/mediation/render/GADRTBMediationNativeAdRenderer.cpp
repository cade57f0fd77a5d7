#include "ads/mediation/render/GADRTBMediationNativeAdRenderer.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/measure/impression/GADMonitorWiring.h"
#include "ads/measure/impression/GADOnePixelImpressionMonitor.h"
#include "ads/measure/visibility/GADAdVisibilityMonitor.h"
#include "ads/measure/visibility/GADViewVisibilityMonitor.h"
#include "ads/mediation/config/GADMediationAdConfiguration.h"
#include "ads/mediation/native/GADInternalNativeAdFromMediatedNativeAd.h"
#include "ads/mediation/native/GADMediatedNativeAdMonitor.h"
#include "ads/mediation/native/GADMediatedUnifiedNativeAd.h"
#include "ads/mediation/native/GADMediatedUnifiedNativeAdNotificationSource.h"
#include "ads/mediation/protocols/GADMediationAdapter.h"
#include "ads/mediation/render/GADMediationClassLookup.h"
#include "ads/mediation/render/GADMediationNotifications.h"
#include "ads/mediation/render/GADMediationRendererSupport.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/options/GADAdLoaderOptionsFromMediationDictionary.h"
#include "ads/native/render/GADNativeRenderCompletion.h"
#include "ads/native/tracking/GADNativeAdViewMonitor.h"
#include "ads/native/tracking/GADRTBNativeImpressionMonitor.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/render/GADServerTransaction.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"

using platform::Value;

void GADRTBMediationNativeAdRenderer::registerClass() {
    platform::ClassRegistry::shared().registerClass<GADRTBMediationNativeAdRenderer>(
        kGADRTBMediationNativeAdRendererClassName);
}

void GADRTBMediationNativeAdRenderer::renderWithServerTransaction(
    const std::shared_ptr<const GADServerTransaction>& transaction, const Value::Dictionary& adConfiguration,
    GADRenderCompletion completionHandler) {
    auto completion = std::make_shared<GADNativeRenderCompletion>(std::move(completionHandler));
    std::optional<platform::Error> lookupError;
    const std::optional<std::string> adapterClass = GADAdapterClassForConfiguration(
        adConfiguration, &lookupError, {kGADMediationAdapterProtocol, kGADLoadNativeSelector});
    {
        std::lock_guard guard(lock_);
        metadata_.adNetworkClassName = GADAdapterClassNameForConfiguration(adapterClass, adConfiguration);
    }
    auto self = std::static_pointer_cast<GADRTBMediationNativeAdRenderer>(shared_from_this());
    platform::DispatchQueue::main()->async([self, transaction, adConfiguration, completion, adapterClass, lookupError] {
        self->loadWithAdapterClass(transaction, adConfiguration, completion, adapterClass, lookupError);
    });
}

void GADRTBMediationNativeAdRenderer::loadWithAdapterClass(const std::shared_ptr<const GADServerTransaction>& transaction,
                                                           const Value::Dictionary& adConfiguration,
                                                           const std::shared_ptr<GADNativeRenderCompletion>& completion,
                                                           const std::optional<std::string>& adapterClass,
                                                           const std::optional<platform::Error>& lookupError) {
    const GADAdRenderingMetadata metadata = [this] {
        std::lock_guard guard(lock_);
        return metadata_;
    }();
    std::shared_ptr<GADMediationAdapter> adapter =
        adapterClass ? GADMediationAdapterForClass(*transaction, *adapterClass, false) : nullptr;
    if (!adapter) {
        completion->reportError(lookupError.value_or(GADErrorWithCode(8)), metadata);
        return;
    }
    auto targeting = GADMediationTargeting(*transaction);
    auto configuration = std::make_shared<GADMediationNativeAdConfiguration>(
        GADAdLoaderOptionsFromMediationDictionary(adConfiguration).value_or(GADMediationNativeAdConfiguration::Options{}),
        adConfiguration, targeting, GADMediationCredentialsForFormat(kGADAdFormatNative, adConfiguration),
        GADMediationExtras(targeting, *adapterClass));
    if (targeting) configuration->setViewControllerProvider(targeting->rootViewControllerProvider());
    {
        std::lock_guard guard(lock_);
        mediationConfiguration_ = configuration;
        loadingAdapter_ = adapter;
    }
    std::weak_ptr<GADRTBMediationNativeAdRenderer> weakSelf =
        std::static_pointer_cast<GADRTBMediationNativeAdRenderer>(shared_from_this());
    std::optional<std::string> thrown = GADCallAdapter([&] {
        adapter->loadNativeAdForAdConfiguration(
            configuration,
            [weakSelf, adConfiguration, transaction, completion, metadata](
                std::shared_ptr<GADMediationNativeAd> mediatedAd,
                std::optional<platform::Error> error) -> std::shared_ptr<GADMediationNativeAdEventDelegate> {
                auto self = weakSelf.lock();
                if (!self) return nullptr;
                std::shared_ptr<GADMediationAdapter> loaded;
                {
                    std::lock_guard guard(self->lock_);
                    loaded = std::move(self->loadingAdapter_);
                }
                if (!mediatedAd && !error) error = GADInternalErrorWithCode(1, "Mediation error.");
                if (error) {
                    completion->reportError(*error, metadata);
                    return nullptr;
                }
                // An adapter that answers twice would make a second ad nobody receives.
                if (completion->hasReported()) return nullptr;
                return self->adEventDelegateForNativeAd(mediatedAd, loaded, adConfiguration, transaction, completion);
            });
    });
    if (!thrown) return;
    {
        std::lock_guard guard(lock_);
        loadingAdapter_.reset();
    }
    completion->reportError(GADInternalErrorWithCode(1, "Mediation error."), metadata);
}

std::shared_ptr<GADMediationNativeAdEventDelegate> GADRTBMediationNativeAdRenderer::adEventDelegateForNativeAd(
    const std::shared_ptr<GADMediationNativeAd>& mediatedAd, const std::shared_ptr<GADMediationAdapter>& adapter,
    const Value::Dictionary& adConfiguration, const std::shared_ptr<const GADServerTransaction>& transaction,
    const std::shared_ptr<GADNativeRenderCompletion>& completion) {
    const GADAdRenderingMetadata metadata = [this] {
        std::lock_guard guard(lock_);
        return metadata_;
    }();
    auto mediatedObject = std::dynamic_pointer_cast<platform::Object>(mediatedAd);
    std::shared_ptr<GADInternalNativeAd> ad;
    // Views and their monitors belong to the main thread, wherever the adapter answered from.
    platform::DispatchQueue::main()->sync([&] {
        const auto& request = transaction->renderingRequest();
        auto targeting = GADMediationTargeting(*transaction);
        ad = GADInternalNativeAdFromMediatedNativeAd(mediatedObject,
                                                     request ? request->context() : GADEventContext::rootContext(),
                                                     GADNativeAdFeatures(adConfiguration, {}),
                                                     targeting ? targeting->rootViewControllerProvider() : nullptr);
        if (!ad) return;
        {
            std::lock_guard guard(lock_);
            internalNativeAd_ = ad;
            mediatedAd_ = mediatedObject;
            if (mediationConfiguration_) mediationConfiguration_->setViewControllerProvider(ad->rootViewControllerProvider());
        }
        bool handlesImpressions = false;
        bool handlesClicks = false;
        GADCallAdapter([&] {
            handlesImpressions = mediatedAd->handlesUserImpressions().value_or(false);
            handlesClicks = mediatedAd->handlesUserClicks().value_or(false);
        });
        ad->addMonitor(std::static_pointer_cast<GADRTBMediationNativeAdRenderer>(shared_from_this()));
        ad->addMonitor(adapter);
        auto unified = std::static_pointer_cast<GADMediatedUnifiedNativeAd>(mediatedObject);
        ad->addMonitor(unified);
        GADMediatedNativeAdMonitor::make(ad, unified, handlesImpressions, handlesClicks);
        GADAddStandardAdMonitors(ad, nullptr, "native", adConfiguration, nullptr);
        auto viewVisibilityMonitor = GADViewVisibilityMonitor::make(nullptr, ad);
        ad->addMonitor(viewVisibilityMonitor);
        ad->addMonitor(GADAdVisibilityMonitor::make(ad, ad));
        auto assets = ad->assets();
        ad->addMonitor(GADNativeAdViewMonitor::make(ad, !handlesClicks, assets ? assets->mediaContent() : nullptr,
                                                    viewVisibilityMonitor, {}));
        if (handlesImpressions) return;
        if (GADSettings::sharedInstance()->boolForKey("native_rtb_impression_monitor")) {
            const Value* required =
                GADObjectForKeyOfClass(&adConfiguration, "rtb_native_required_assets", Value::Type::Dictionary);
            GADRTBNativeImpressionMonitor::addMonitorToAd(
                ad, required ? std::optional<Value::Dictionary>(*required->asDictionary()) : std::nullopt,
                GADBoolForKey(&adConfiguration, "native_required_asset_viewability"));
        } else {
            ad->addMonitor(GADOnePixelImpressionMonitor::make(ad));
        }
    });
    if (!ad) {
        completion->reportError(
            GADInternalErrorWithCode(1, "Mediated native ad does not conform to any expected protocol."), metadata);
        return nullptr;
    }
    completion->report(GADAds{ad}, std::nullopt, metadata);
    return std::static_pointer_cast<GADRTBMediationNativeAdRenderer>(shared_from_this());
}

void GADRTBMediationNativeAdRenderer::post(const char* name) {
    std::shared_ptr<platform::Object> mediatedAd;
    {
        std::lock_guard guard(lock_);
        mediatedAd = mediatedAd_.lock();
    }
    GADPostNotification(name, mediatedAd);
}

void GADRTBMediationNativeAdRenderer::reportImpression() { post(kGADMediationAdapterImpressionNotification); }
void GADRTBMediationNativeAdRenderer::reportClick() { post(kGADMediatedNativeClickDid); }
void GADRTBMediationNativeAdRenderer::willPresentFullScreenView() { post(kGADMediatedNativePresentWill); }
void GADRTBMediationNativeAdRenderer::didFailToPresentWithError(const platform::Error&) {
    post(kGADMediatedNativeDismissDid);
}
void GADRTBMediationNativeAdRenderer::willDismissFullScreenView() { post(kGADMediatedNativeDismissWill); }
void GADRTBMediationNativeAdRenderer::didDismissFullScreenView() { post(kGADMediatedNativeDismissDid); }
void GADRTBMediationNativeAdRenderer::didPlayVideo() { post(kGADMediatedNativePlayVideoDid); }
void GADRTBMediationNativeAdRenderer::didPauseVideo() { post(kGADMediatedNativePauseVideoDid); }
void GADRTBMediationNativeAdRenderer::didEndVideo() { post(kGADMediatedNativeEndVideoDid); }
void GADRTBMediationNativeAdRenderer::didMuteVideo() { post(kGADMediatedNativeMuteVideoDid); }
void GADRTBMediationNativeAdRenderer::didUnmuteVideo() { post(kGADMediatedNativeUnmuteVideoDid); }

std::shared_ptr<GADMediationNativeAdConfiguration> GADRTBMediationNativeAdRenderer::mediationConfiguration() const {
    std::lock_guard guard(lock_);
    return mediationConfiguration_;
}

std::shared_ptr<GADInternalNativeAd> GADRTBMediationNativeAdRenderer::internalNativeAd() const {
    std::lock_guard guard(lock_);
    return internalNativeAd_.lock();
}
