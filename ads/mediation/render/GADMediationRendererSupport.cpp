/*
 * Helpers that draw what a mediation render needs from its server transaction and ad
 * configuration: targeting, event contexts, the adapter instance, credentials, extras and the view
 * controller to present from. They keep no state of their own. Several have a fallback when a
 * piece is absent, while targeting and what is derived from it can come back null.
 */
#include "ads/mediation/render/GADMediationRendererSupport.h"

#include "ads/core/events/GADEventContext.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/mediation/config/GADMediationEntries.h"
#include "ads/mediation/protocols/GADMediationAdapter.h"
#include "ads/mediation/registry/GADMediationCredentials.h"
#include "ads/request/load/GADAdContent.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/render/GADServerTransaction.h"
#include "platform/foundation/ClassRegistry.h"

namespace {

// Whether the instance's own class is a GADMediationAdapter: the kept instance need not be of the
// class it is kept under.
bool instanceConforms(const std::shared_ptr<GADMediationAdapter>& adapter) {
    // An adapter that is null or not a platform::Object has no class name to look up, so it counts
    // as not conforming.
    auto object = std::dynamic_pointer_cast<platform::Object>(adapter);
    return object && platform::ClassRegistry::shared().conformsToProtocol(object->className(), kGADMediationAdapterProtocol);
}

}  // namespace

// Null when the transaction has no GADServerRequest. GADMediationExtras() and
// GADMediationPresentingViewController() accept that null.
std::shared_ptr<GADTargeting> GADMediationTargeting(const GADServerTransaction& transaction) {
    auto request = transaction.serverRequest<GADServerRequest>();
    return request ? request->targeting() : nullptr;
}

std::shared_ptr<GADEventContext> GADMediationRequestContext(const GADServerTransaction& transaction) {
    const auto& request = transaction.renderingRequest();
    // Without a rendering request the root context stands in, so GADMediationAdContext() still has
    // a parent to build on.
    return request ? request->context() : GADEventContext::rootContext();
}

std::shared_ptr<GADEventContext> GADMediationAdContext(const GADServerTransaction& transaction) {
    return GADEventContext::make(GADMediationRequestContext(transaction), "ad");
}

std::shared_ptr<GADMediationAdapter> GADMediationAdapterForClass(const GADServerTransaction& transaction,
                                                                 const std::string& className, bool keptMustConform) {
    if (auto request = transaction.serverRequest<GADServerRequest>()) {
        // The map is held in a local so that find() and end() refer to the same object and found
        // stays valid until the return.
        const auto kept = request->RTBAdapters();
        auto found = kept.find(className);
        // A kept adapter is reused only if it is not null and passes the check the caller asked
        // for. For a kept instance whose own class does not conform, keptMustConform true leads to
        // a new instance below, and false returns the kept one.
        if (found != kept.end() && found->second && (!keptMustConform || instanceConforms(found->second))) {
            return found->second;
        }
    }
    return GADCreateAdapterInstance<GADMediationAdapter>(className);
}

std::shared_ptr<const GADMediationCredentials> GADMediationCredentialsForFormat(
    GADAdFormat format, const platform::Value::Dictionary& adConfiguration) {
    std::optional<platform::Value::Dictionary> data = GADMediationCredentialData(adConfiguration);
    // Missing credential data is passed on as nullopt, not as an empty dictionary, so the two
    // cases stay distinct. The credentials object itself is created either way.
    return std::make_shared<GADMediationCredentials>(format, data ? std::optional<platform::Value>(platform::Value(*data))
                                                                  : std::nullopt);
}

std::shared_ptr<GADAdNetworkExtras> GADMediationExtras(const std::shared_ptr<GADTargeting>& targeting,
                                                       const std::string& adapterClassName) {
    return targeting ? targeting->networkExtrasForAdapterClass(adapterClassName) : nullptr;
}

std::shared_ptr<platform::UIViewController> GADMediationPresentingViewController(
    const std::shared_ptr<GADAdContent>& loadedAd, const std::shared_ptr<GADTargeting>& targeting) {
    // The loaded ad's provider is asked first. If it is missing, or is there but yields no
    // controller, the search moves on to the targeting's provider, and the result is null only
    // when that gives nothing either.
    if (loadedAd && loadedAd->rootViewControllerProvider()) {
        if (auto controller = loadedAd->rootViewControllerProvider()->publisherProvidedViewControllerOrTopViewController()) {
            return controller;
        }
    }
    if (!targeting || !targeting->rootViewControllerProvider()) return nullptr;
    return targeting->rootViewControllerProvider()->publisherProvidedViewControllerOrTopViewController();
}
