#include "ads/mediation/render/GADRTBMediationBannerAdRenderer.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/mediation/config/GADMediationAdConfiguration.h"
#include "ads/mediation/protocols/GADMediationAdapter.h"
#include "ads/mediation/render/GADMediatedBanner.h"
#include "ads/mediation/render/GADMediationClassLookup.h"
#include "ads/mediation/render/GADMediationRendererSupport.h"
#include "ads/mediation/render/GADMediationSizeChangeMonitor.h"
#include "ads/render/renderers/GADServerResponseSizes.h"
#include "ads/render/views/GADFluidContainerAdView.h"
#include "ads/render/views/GADSizedAdView.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/render/GADServerTransaction.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"

void GADRTBMediationBannerAdRenderer::registerClass() {
    platform::ClassRegistry::shared().registerClass<GADRTBMediationBannerAdRenderer>(
        kGADRTBMediationBannerAdRendererClassName);
}

void GADRTBMediationBannerAdRenderer::renderWithServerTransaction(
    const std::shared_ptr<const GADServerTransaction>& transaction, const platform::Value::Dictionary& adConfiguration,
    GADRenderCompletion completionHandler) {
    GADRTBMediationRenderer::renderWithServerTransaction(transaction, adConfiguration, std::move(completionHandler));
    std::optional<platform::Error> lookupError;
    const std::optional<std::string> adapterClass = GADAdapterClassForConfiguration(
        adConfiguration, &lookupError, {kGADMediationAdapterProtocol, kGADLoadBannerSelector});
    {
        std::lock_guard guard(lock_);
        metadata_.adNetworkClassName = GADAdapterClassNameForConfiguration(adapterClass, adConfiguration);
    }
    auto self = std::static_pointer_cast<GADRTBMediationBannerAdRenderer>(shared_from_this());
    platform::DispatchQueue::main()->async(
        [self, adapterClass, lookupError] { self->loadWithAdapterClass(adapterClass, lookupError); });
}

void GADRTBMediationBannerAdRenderer::loadWithAdapterClass(const std::optional<std::string>& adapterClass,
                                                           const std::optional<platform::Error>& lookupError) {
    std::shared_ptr<GADMediationAdapter> adapter =
        adapterClass ? GADMediationAdapterForClass(*transaction_, *adapterClass, true) : nullptr;
    if (!adapter) {
        complete(std::nullopt, GADErrors{lookupError.value_or(GADErrorWithCode(8))}, metadata_);
        return;
    }
    auto targeting = GADMediationTargeting(*transaction_);
    auto configuration = std::make_shared<GADMediationBannerAdConfiguration>(
        GADAdSizeFromServerResponse(adConfiguration_), adConfiguration_, targeting,
        GADMediationCredentialsForFormat(kGADAdFormatBanner, adConfiguration_), GADMediationExtras(targeting, *adapterClass));
    if (targeting) configuration->setViewControllerProvider(targeting->rootViewControllerProvider());
    {
        std::lock_guard guard(lock_);
        mediationConfiguration_ = configuration;
        loadingAdapter_ = adapter;
    }
    std::weak_ptr<GADRTBMediationBannerAdRenderer> weakSelf =
        std::static_pointer_cast<GADRTBMediationBannerAdRenderer>(shared_from_this());
    auto transaction = transaction_;
    std::optional<std::string> thrown = GADCallAdapter([&] {
        adapter->loadBannerForAdConfiguration(
            configuration,
            [weakSelf, configuration, transaction](std::shared_ptr<GADMediationBannerAd> mediatedAd,
                                                   std::optional<platform::Error> error)
                -> std::shared_ptr<GADMediationBannerAdEventDelegate> {
                auto self = weakSelf.lock();
                if (!self) return nullptr;
                std::shared_ptr<GADMediationAdapter> loaded;
                {
                    std::lock_guard guard(self->lock_);
                    loaded = std::move(self->loadingAdapter_);
                }
                self->adapterCompletedLoad(loaded, mediatedAd, error);
                if (!self->adContent()) return nullptr;
                return self;
            });
    });
    if (!thrown) return;
    {
        std::lock_guard guard(lock_);
        loadingAdapter_.reset();
    }
    complete(std::nullopt, GADErrors{GADInternalErrorWithCode(1, "Mediation error.")}, metadata_);
}

void GADRTBMediationBannerAdRenderer::adapterCompletedLoad(const std::shared_ptr<GADMediationAdapter>& adapter,
                                                           const std::shared_ptr<GADMediationBannerAd>& mediatedAd,
                                                           const std::optional<platform::Error>& error) {
    if (error) {
        complete(std::nullopt, GADErrors{*error}, metadata_);
        return;
    }
    std::shared_ptr<platform::UIView> mediatedView = mediatedAd ? mediatedAd->view() : nullptr;
    if (!mediatedView) {
        complete(std::nullopt, GADErrors{GADInternalErrorWithCode(1, "Invalid mediation view.")}, metadata_);
        return;
    }
    // Views belong to the main thread, wherever the adapter answered from.
    auto self = std::static_pointer_cast<GADRTBMediationBannerAdRenderer>(shared_from_this());
    auto build = [self, adapter, mediatedAd, mediatedView] {
        const GADMediatedBanner banner = GADMakeMediatedBannerViews(
            self->adConfiguration_, self->context_, GADMediationTargeting(*self->transaction_), mediatedView);
        self->loadAd(banner.ad);
        if (auto configuration = self->mediationConfiguration()) {
            configuration->setViewControllerProvider(banner.ad->rootViewControllerProvider());
        }
        GADAddMediatedBannerMonitors(banner, mediatedView, self->adConfiguration_);
        GADMediationSizeChangeMonitor::addMonitorToAd(banner.ad, banner.container, banner.sizedView, mediatedAd);
        banner.ad->addMonitor(adapter);
        banner.ad->addMonitor(mediatedAd);
        self->complete(GADAds{banner.ad}, std::nullopt, self->metadata_);
    };
    platform::DispatchQueue::main()->sync(build);
}

void GADRTBMediationBannerAdRenderer::willPresentFullScreenView() {
    GADRTBMediationRenderer::willPresentFullScreenView();
    pingClickURLsWithoutDelegateCallbackOnce();
}

std::shared_ptr<GADMediationBannerAdConfiguration> GADRTBMediationBannerAdRenderer::mediationConfiguration() const {
    std::lock_guard guard(lock_);
    return mediationConfiguration_;
}
