/*
 * Loads and presents full-screen ads of four kinds through a mediation adapter, with the kind
 * selecting the differences. A render picks the selector, looks up the adapter class and continues
 * on the main thread, where the configuration is built and the adapter called. The adapter's
 * completion wraps its ad in a content whose presenter is this renderer, answers the render and
 * returns the renderer as delegate. Later delegate calls become notifications about that content.
 * The loading adapter, the configuration and the mediated ad are shared between these steps and
 * guarded by lock_.
 */
#include "ads/mediation/render/GADMediationFullScreenAdRenderer.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/formats/fullscreen/GADAdReward.h"
#include "ads/formats/fullscreen/GADFullScreenAdContent.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/formats/fullscreen/GADRewardedEventMonitor.h"
#include "ads/formats/fullscreen/GADVideoPingMonitor.h"
#include "ads/measure/impression/GADMonitorWiring.h"
#include "ads/measure/impression/GADOnePixelImpressionMonitor.h"
#include "ads/mediation/config/GADMediationAdConfiguration.h"
#include "ads/mediation/config/GADMediationEntries.h"
#include "ads/mediation/protocols/GADMediationAdapter.h"
#include "ads/mediation/render/GADMediationClassLookup.h"
#include "ads/mediation/render/GADMediationNotifications.h"
#include "ads/mediation/render/GADMediationRendererSupport.h"
#include "ads/mediation/render/GADPresentationFailureNotifications.h"
#include "ads/mediation/render/GADRTBFullScreenImpressionMonitor.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/click/GADOpenActionMonitor.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/render/GADServerTransaction.h"
#include "platform/foundation/ClassRegistry.h"

namespace {

// Registration takes a type and a name but no constructor arguments, so each kind needs a type of
// its own that can be built without any.
template <GADMediationFullScreenKind Kind>
class KindRenderer : public GADMediationFullScreenAdRenderer {
public:
    KindRenderer() : GADMediationFullScreenAdRenderer(Kind) {}
};

struct KindConstants {
    const char* className;
    GADAdFormat contentFormat;
    const char* monitorFormatName;
    const char* mediatedAdNilText;
};

// The entries are static, so the returned reference stays valid for the life of the program.
// RewardBasedVideo and Rewarded differ here in class name alone; their different behaviour comes
// from the switches on the kind. Rewarded leaves the switch by break, so that the function ends in
// a return on every path.
const KindConstants& constants(GADMediationFullScreenKind kind) {
    static const KindConstants interstitial{kGADRTBMediationInterstitialAdRendererClassName, kGADAdFormatInterstitial,
                                            "interstitial", "RTB interstitial presentation error : Mediated Ad Nil."};
    static const KindConstants rewardBasedVideo{kGADRTBMediationRewardBasedVideoAdRendererClassName, kGADAdFormatRewarded,
                                                "rewarded", "RTB rewarded presentation error : Mediated Ad Nil."};
    static const KindConstants appOpen{kGADMediationAppOpenAdRendererClassName, kGADAdFormatAppOpen, "app_open_ad",
                                       "RTB app open presentation error : Mediated Ad Nil."};
    static const KindConstants rewarded{kGADMediationRewardedAdRendererClassName, kGADAdFormatRewarded, "rewarded",
                                        "RTB rewarded presentation error : Mediated Ad Nil."};
    switch (kind) {
        case GADMediationFullScreenKind::Interstitial: return interstitial;
        case GADMediationFullScreenKind::RewardBasedVideo: return rewardBasedVideo;
        case GADMediationFullScreenKind::AppOpen: return appOpen;
        case GADMediationFullScreenKind::Rewarded: break;
    }
    return rewarded;
}

}  // namespace

void GADMediationFullScreenAdRenderer::registerClasses() {
    auto& registry = platform::ClassRegistry::shared();
    using Kind = GADMediationFullScreenKind;
    registry.registerClass<KindRenderer<Kind::Interstitial>>(constants(Kind::Interstitial).className);
    registry.registerClass<KindRenderer<Kind::RewardBasedVideo>>(constants(Kind::RewardBasedVideo).className);
    registry.registerClass<KindRenderer<Kind::AppOpen>>(constants(Kind::AppOpen).className);
    registry.registerClass<KindRenderer<Kind::Rewarded>>(constants(Kind::Rewarded).className);
}

// Limited to the Rewarded kind: a RewardBasedVideo renderer with the same ad type still loads as
// plain rewarded. The answer comes from adConfiguration_, so it is meaningful once the render has
// begun.
bool GADMediationFullScreenAdRenderer::rewardedInterstitial() const {
    return kind_ == GADMediationFullScreenKind::Rewarded &&
           GADMediationEntriesFromAdConfiguration(adConfiguration_).adType == "rewarded_interstitial";
}

void GADMediationFullScreenAdRenderer::renderWithServerTransaction(
    const std::shared_ptr<const GADServerTransaction>& transaction, const platform::Value::Dictionary& adConfiguration,
    GADRenderCompletion completionHandler) {
    // The base goes first, because the selector choice below already reads adConfiguration_
    // through rewardedInterstitial(). The completion handler is moved into it and must not be used
    // afterwards.
    GADRTBMediationRenderer::renderWithServerTransaction(transaction, adConfiguration, std::move(completionHandler));
    const char* selector = kGADLoadInterstitialSelector;
    // The selector decides which adapter classes qualify. For Rewarded with ad type
    // "rewarded_interstitial", for example, a class that answers just the rewarded selector is
    // turned down in the lookup instead of being called for a format it lacks.
    switch (kind_) {
        case GADMediationFullScreenKind::Interstitial: break;
        case GADMediationFullScreenKind::RewardBasedVideo: selector = kGADLoadRewardedSelector; break;
        case GADMediationFullScreenKind::AppOpen: selector = kGADLoadAppOpenSelector; break;
        case GADMediationFullScreenKind::Rewarded:
            selector = rewardedInterstitial() ? kGADLoadRewardedInterstitialSelector : kGADLoadRewardedSelector;
            break;
    }
    // A failed lookup does not end the render here. The error travels with the load to the main
    // thread and is reported there, so success and failure take the same path.
    std::optional<platform::Error> lookupError;
    const std::optional<std::string> adapterClass =
        GADAdapterClassForConfiguration(adConfiguration, &lookupError, {kGADMediationAdapterProtocol, selector});
    {
        std::lock_guard guard(lock_);
        // Set before the load and also after a failed lookup, when the first configured name
        // stands in, so that a failure answer can still name the network.
        metadata_.adNetworkClassName = GADAdapterClassNameForConfiguration(adapterClass, adConfiguration);
    }
    auto self = std::static_pointer_cast<GADMediationFullScreenAdRenderer>(shared_from_this());
    // The strong reference keeps the renderer alive until the load has run; the class and the
    // error are copied, as this call's locals will be gone by then.
    auto load = [self, adapterClass, lookupError] { self->loadWithAdapterClass(adapterClass, lookupError); };
    // Interstitial and reward-based video loads are always queued, so for a render made on the
    // main thread they start after this method has returned. The other two kinds go through
    // GADRunOnMainThread instead.
    if (kind_ == GADMediationFullScreenKind::AppOpen || kind_ == GADMediationFullScreenKind::Rewarded) {
        GADRunOnMainThread(load);
    } else {
        platform::DispatchQueue::main()->async(load);
    }
}

void GADMediationFullScreenAdRenderer::loadWithAdapterClass(const std::optional<std::string>& adapterClass,
                                                            const std::optional<platform::Error>& lookupError) {
    const bool keptMustConform =
        kind_ == GADMediationFullScreenKind::AppOpen || kind_ == GADMediationFullScreenKind::Rewarded;
    std::shared_ptr<GADMediationAdapter> adapter =
        adapterClass ? GADMediationAdapterForClass(*transaction_, *adapterClass, keptMustConform) : nullptr;
    // Reached in two ways: no class was found, and lookupError holds the detailed message; or a
    // class was found but gave no adapter, and then lookupError is empty and a plain error 8 is
    // reported.
    if (!adapter) {
        complete(std::nullopt, GADErrors{lookupError.value_or(GADErrorWithCode(8))}, metadata_);
        return;
    }
    auto targeting = GADMediationTargeting(*transaction_);
    // Dereferencing adapterClass is valid from here on, because a non-null adapter implies that a
    // class was found.
    auto extras = GADMediationExtras(targeting, *adapterClass);
    std::shared_ptr<GADMediationAdConfiguration> configuration;
    // The type made for each kind must match the one callAdapter casts to. Those casts are
    // unchecked, so a new kind has to be added to both switches alike.
    switch (kind_) {
        case GADMediationFullScreenKind::Interstitial:
            configuration = std::make_shared<GADMediationInterstitialAdConfiguration>(
                adConfiguration_, targeting, GADMediationCredentialsForFormat(kGADAdFormatInterstitial, adConfiguration_),
                extras);
            break;
        case GADMediationFullScreenKind::AppOpen:
            configuration = std::make_shared<GADMediationAppOpenAdConfiguration>(
                adConfiguration_, targeting, GADMediationCredentialsForFormat(kGADAdFormatAppOpen, adConfiguration_),
                extras);
            break;
        case GADMediationFullScreenKind::RewardBasedVideo:
        case GADMediationFullScreenKind::Rewarded:
            configuration = std::make_shared<GADMediationRewardedAdConfiguration>(
                adConfiguration_, targeting,
                GADMediationCredentialsForFormat(
                    rewardedInterstitial() ? kGADAdFormatRewardedInterstitial : kGADAdFormatRewarded, adConfiguration_),
                extras);
            break;
    }
    {
        // Both members must be stored before the adapter is called: callAdapter reads the
        // configuration back, and an adapter that completes at once takes loadingAdapter_ from
        // inside the call. The block ends before the call because both of those take the same
        // lock.
        std::lock_guard guard(lock_);
        mediationConfiguration_ = configuration;
        loadingAdapter_ = adapter;
    }
    // A value here means the adapter threw. The reference held for the load is dropped and the
    // render fails with internal error 1.
    if (std::optional<std::string> thrown = GADCallAdapter([&] { callAdapter(adapter); })) {
        {
            std::lock_guard guard(lock_);
            loadingAdapter_.reset();
        }
        complete(std::nullopt, GADErrors{GADInternalErrorWithCode(1, "Mediation error.")}, metadata_);
    }
}

// Passes the stored configuration, cast back to the type loadWithAdapterClass made for this kind,
// with a completion typed for the kind's ad and delegate. The two rewarded kinds share both types,
// and rewardedInterstitial() then picks the method, in line with the selector used in the lookup.
void GADMediationFullScreenAdRenderer::callAdapter(const std::shared_ptr<GADMediationAdapter>& adapter) {
    const auto configuration = mediationConfiguration();
    switch (kind_) {
        case GADMediationFullScreenKind::Interstitial:
            adapter->loadInterstitialForAdConfiguration(
                std::static_pointer_cast<GADMediationInterstitialAdConfiguration>(configuration),
                loadCompletion<GADMediationInterstitialAd, GADMediationInterstitialAdEventDelegate>());
            return;
        case GADMediationFullScreenKind::AppOpen:
            adapter->loadAppOpenAdForAdConfiguration(
                std::static_pointer_cast<GADMediationAppOpenAdConfiguration>(configuration),
                loadCompletion<GADMediationAppOpenAd, GADMediationAppOpenAdEventDelegate>());
            return;
        case GADMediationFullScreenKind::RewardBasedVideo:
        case GADMediationFullScreenKind::Rewarded: {
            auto rewardedConfiguration = std::static_pointer_cast<GADMediationRewardedAdConfiguration>(configuration);
            auto completion = loadCompletion<GADMediationRewardedAd, GADMediationRewardedAdEventDelegate>();
            if (rewardedInterstitial()) {
                adapter->loadRewardedInterstitialAdForAdConfiguration(rewardedConfiguration, completion);
            } else {
                adapter->loadRewardedAdForAdConfiguration(rewardedConfiguration, completion);
            }
            return;
        }
    }
}

// Makes the completion handed to the adapter. It holds the renderer weakly, since the renderer
// owns the adapter while loading and an adapter that keeps the completion would otherwise close a
// cycle. The returned delegate is the renderer after a success and null after a failure, or when
// the renderer is already gone.
template <typename Ad, typename Delegate>
std::function<std::shared_ptr<Delegate>(std::shared_ptr<Ad>, std::optional<platform::Error>)>
GADMediationFullScreenAdRenderer::loadCompletion() {
    std::weak_ptr<GADMediationFullScreenAdRenderer> weakSelf =
        std::static_pointer_cast<GADMediationFullScreenAdRenderer>(shared_from_this());
    return [weakSelf](std::shared_ptr<Ad> ad, std::optional<platform::Error> error) -> std::shared_ptr<Delegate> {
        auto self = weakSelf.lock();
        if (!self) return nullptr;
        std::shared_ptr<GADMediationAdapter> adapter;
        {
            std::lock_guard guard(self->lock_);
            // Moving the pointer out ends the renderer's own hold on the adapter. The local keeps
            // it alive until adapterCompletedLoad adds it to the content's monitors.
            adapter = std::move(self->loadingAdapter_);
        }
        if (!self->adapterCompletedLoad(adapter, ad, error)) return nullptr;
        return self;
    };
}

// Turns the adapter's answer into the render's answer and returns true when there is an ad to be a
// delegate for. An error wins even if an ad came with it. The success path completes the render
// last, so the receiver gets a content that already has its mediated ad and monitors.
bool GADMediationFullScreenAdRenderer::adapterCompletedLoad(const std::shared_ptr<GADMediationAdapter>& adapter,
                                                            const std::shared_ptr<GADMediationFullScreenAd>& mediatedAd,
                                                            const std::optional<platform::Error>& error) {
    if (error || !mediatedAd) {
        // An answer without an ad is a failure, whatever the kind: an ad-less content could never
        // be presented.
        complete(std::nullopt, GADErrors{error.value_or(GADInternalErrorWithCode(1, "Mediation error."))}, metadata_);
        return false;
    }
    // The renderer is given to the content as its presenter, which is how present() below comes to
    // serve this ad.
    auto self = std::static_pointer_cast<GADMediationFullScreenAdRenderer>(shared_from_this());
    auto content = std::make_shared<GADFullScreenAdContent>(context_, constants(kind_).contentFormat,
                                                            std::static_pointer_cast<GADAdPresenting>(self));
    loadAd(content);
    {
        std::lock_guard guard(lock_);
        mediatedAd_ = mediatedAd;
    }
    addMonitors(content);
    // The adapter and its ad are handed to the content because the renderer keeps neither alive:
    // loadingAdapter_ has been emptied and mediatedAd_ is weak.
    content->addMonitor(adapter);
    content->addMonitor(mediatedAd);
    complete(GADAds{content}, std::nullopt, metadata_);
    return true;
}

// Adds the monitors of the kind, in an order that differs between kinds: reward-based video gets
// the standard ones before the video pings, app open and rewarded the other way round. Rewarded
// gets no GADRTBFullScreenImpressionMonitor and so does not use the timeout; its impression is
// posted by willPresentFullScreenView.
void GADMediationFullScreenAdRenderer::addMonitors(const std::shared_ptr<GADFullScreenAdContent>& content) {
    const char* formatName = constants(kind_).monitorFormatName;
    const double timeout = GADMediationEntriesFromAdConfiguration(adConfiguration_).presentationErrorTimeout;
    // The reward shown before presentation comes from the response alone. User identifier and
    // custom text are left out here and read from the content when the reward is granted.
    auto setReward = [&] { content->setReward(GADAdRewardFromResponse(adConfiguration_, std::nullopt, std::nullopt).reward); };
    switch (kind_) {
        case GADMediationFullScreenKind::Interstitial:
            GADAddStandardAdMonitors(content, nullptr, formatName, adConfiguration_, nullptr);
            GADRTBFullScreenImpressionMonitor::addMonitorToAd(content, timeout);
            return;
        case GADMediationFullScreenKind::RewardBasedVideo:
            setReward();
            GADAddStandardAdMonitors(content, nullptr, formatName, adConfiguration_, nullptr);
            GADVideoPingMonitor::addMonitorToAd(content, adConfiguration_);
            GADRTBFullScreenImpressionMonitor::addMonitorToAd(content, timeout);
            return;
        case GADMediationFullScreenKind::AppOpen:
            GADVideoPingMonitor::addMonitorToAd(content, adConfiguration_);
            GADAddStandardAdMonitors(content, nullptr, formatName, adConfiguration_, nullptr);
            GADRTBFullScreenImpressionMonitor::addMonitorToAd(content, timeout);
            return;
        case GADMediationFullScreenKind::Rewarded:
            GADVideoPingMonitor::addMonitorToAd(content, adConfiguration_);
            GADAddStandardAdMonitors(content, nullptr, formatName, adConfiguration_, nullptr);
            setReward();
            return;
    }
}

// Null before a load and for a content of another type, so callers check the result before using
// it.
std::shared_ptr<GADFullScreenAdContent> GADMediationFullScreenAdRenderer::content() const {
    return std::dynamic_pointer_cast<GADFullScreenAdContent>(adContent());
}

std::shared_ptr<GADMediationAdConfiguration> GADMediationFullScreenAdRenderer::mediationConfiguration() const {
    std::lock_guard guard(lock_);
    return mediationConfiguration_;
}

std::shared_ptr<platform::UIViewController> GADMediationFullScreenAdRenderer::viewControllerForPresentingModalView() const {
    auto loaded = content();
    return loaded && loaded->rootViewControllerProvider() ? loaded->rootViewControllerProvider()->topViewController()
                                                          : nullptr;
}

// Accepts any view controller without asking the adapter. A missing mediated ad is discovered in
// present() and reported through didFailToPresentWithError.
bool GADMediationFullScreenAdRenderer::canPresentFromViewController(const std::shared_ptr<platform::UIViewController>&,
                                                                    platform::Error*) {
    return true;
}

void GADMediationFullScreenAdRenderer::present() {
    auto loaded = content();
    if (!loaded) return;
    const auto& provider = loaded->rootViewControllerProvider();
    // The provider is passed on before the ad is presented, so that an adapter reading its
    // configuration during the presentation finds it. It comes from the content, which did not
    // exist when the configuration was built.
    if (auto configuration = mediationConfiguration()) configuration->setViewControllerProvider(provider);
    std::shared_ptr<GADMediationFullScreenAd> mediatedAd;
    {
        std::lock_guard guard(lock_);
        // Locking the weak pointer gives a strong one that keeps the mediated ad alive through the
        // presentation call, which is made after lock_ is released.
        mediatedAd = mediatedAd_.lock();
    }
    // The mediated ad has gone since the load. This becomes error 22 with the text of the kind,
    // for app open "RTB app open presentation error : Mediated Ad Nil.", and no presentation
    // notification follows.
    if (!mediatedAd) {
        didFailToPresentWithError(GADInternalErrorWithCode(22, constants(kind_).mediatedAdNilText));
        return;
    }
    mediatedAd->presentFromViewController(provider ? provider->publisherProvidedViewControllerOrTopViewController() : nullptr);
    if (kind_ != GADMediationFullScreenKind::Rewarded) GADPostNotification(kGADAdapterPresentTellNotification, loaded);
}

// Rewarded ads post the adapter click and the general click here, in that order; the other kinds
// leave the click to the base class.
void GADMediationFullScreenAdRenderer::reportClick() {
    if (kind_ != GADMediationFullScreenKind::Rewarded) {
        GADRTBMediationRenderer::reportClick();
        return;
    }
    auto loaded = adContent();
    GADPostNotification(kGADAdapterClickNotification, loaded);
    GADPostNotification(kGADClickNotification, loaded, platform::Value::Dictionary{{"sc", platform::Value(true)}});
}

void GADMediationFullScreenAdRenderer::willPresentFullScreenView() {
    if (kind_ != GADMediationFullScreenKind::Rewarded) {
        GADRTBMediationRenderer::willPresentFullScreenView();
        return;
    }
    auto loaded = adContent();
    if (!loaded) return;
    // Rewarded ads have no RTB impression monitor, so their impression is posted here, ahead of
    // the notification that presentation is about to begin.
    GADPostNotification(kGADOnePixelImpressionNotification, loaded);
    GADPostNotificationOnMainThread(kGADAdPresentWillNotification, loaded);
}

void GADMediationFullScreenAdRenderer::didFailToPresentWithError(const platform::Error& error) {
    GADPostPresentationFailureNotifications(content(), error);
}

void GADMediationFullScreenAdRenderer::didRewardUser() {
    // One class serves all four kinds, so a reward call for an interstitial or app open ad is
    // dropped here.
    if (kind_ != GADMediationFullScreenKind::RewardBasedVideo && kind_ != GADMediationFullScreenKind::Rewarded) return;
    auto loaded = content();
    if (!loaded) return;
    // The options are read at the moment of the grant, so values set after the load are included.
    // Without options both arguments are empty, and the reward is computed from the same input as
    // in addMonitors.
    const std::optional<GADServerSideVerificationOptions> options = loaded->serverSideVerificationOptions();
    const GADRewardInfo info = GADAdRewardFromResponse(adConfiguration_, options ? options->userIdentifier : std::nullopt,
                                                       options ? options->customRewardString : std::nullopt);
    // The grant carries SDK objects, so it is posted on the main thread in either case.
    GADPostNotification(kGADRewardGrantDidNotification, loaded, info.userInfo(), info.userInfoObjects());
}

// Posts a video event for the two rewarded kinds and ignores the others. Rewarded posts through
// the main-thread variant, while reward-based video uses the plain one.
void GADMediationFullScreenAdRenderer::postRewardEvent(const char* name) {
    if (kind_ == GADMediationFullScreenKind::RewardBasedVideo) {
        GADPostNotification(name, adContent());
    } else if (kind_ == GADMediationFullScreenKind::Rewarded) {
        GADPostNotificationOnMainThread(name, adContent());
    }
}

void GADMediationFullScreenAdRenderer::didStartVideo() { postRewardEvent(kGADRewardedVideoStartDidNotification); }

void GADMediationFullScreenAdRenderer::didEndVideo() { postRewardEvent(kGADRewardedVideoCompleteDidNotification); }
