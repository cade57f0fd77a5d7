/*
 * Fills in the callbacks that other parts of the request code call, and registers them once per
 * process. Client-side request building gets a struct of functions, the SDK Core page a provider
 * of signals, and click handling one function for blocked opens and one for click URLs. The
 * callbacks look up the shared rule cache and page when they run, not when they are installed, so
 * rules or a page that appear later are picked up.
 */
#include "ads/request/wiring/GADRequestServices.h"

#include <mutex>

#include "ads/core/errors/GADErrors.h"
#include "ads/core/js/GADJSContextController.h"
#include "ads/core/js/GADSDKCoreContext.h"
#include "ads/core/rules/GADPatternMatchingRules.h"
#include "ads/request/client/GADAdRequest.h"
#include "ads/request/client/GADApplyPatternMatchingRequest.h"
#include "ads/request/client/GADClientSideRequestServices.h"
#include "ads/render/click/GADBlockedOpenActionSink.h"
#include "ads/render/click/GADClickSignals.h"
#include "ads/request/load/GADAdContent.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/signals/GADSignals.h"
#include "ads/request/slot/GADAdSlotSizeParameters.h"
#include "ads/request/signals/GADSpamSignals.h"

using platform::Value;

namespace {

GADClientSideRequestServices clientSideRequestServices() {
    GADClientSideRequestServices services;
    services.hasPatternMatchingRules = [] {
        return !GADPatternMatchingFlagCache::sharedInstance()->patternMatchingRules().empty();
    };
    services.applyPreprocessingRules = [](const Value::Dictionary& signals) {
        return GADApplyPreprocessingRules(signals);
    };
    services.applyPatternMatchingRules = [](GADAdRequest& request, const Value::Dictionary& signals) {
        GADPatternMatchingTarget target;
        // The target's functions hold the request and the signals by reference, so they may be
        // used only until this callback returns. Anything that kept the target longer would be
        // left with dangling references.
        target.applyActions = [&request, &signals](const Value::Dictionary& rule) {
            GADApplyPatternMatchingRequest(request, signals, rule);
        };
        // Reads the request's error at the time of asking, so an error set by one rule's actions
        // shows when the next check is made.
        target.hasError = [&request] { return request.error().has_value(); };
        GADApplyPatternMatchingRules(target, signals);
    };
    services.adSlotSizeParameters = GADAdSlotSizeParameters;
    services.hasSDKCoreContext = [] { return GADJSContextController::sharedInstance()->SDKCoreContext() != nullptr; };
    // The output is copied into the closure because the page may be delivered after this call has
    // returned.
    services.patchOutput = [](const Value::Dictionary& output, GADClientSideRequestServices::Patched patched) {
        GADJSContextController::sharedInstance()->asyncSDKCoreContext(
            [output, patched = std::move(patched)](std::shared_ptr<GADSDKCoreContext> page,
                                                   std::optional<platform::Error> error) {
                // Without a page the caller still gets its answer, as a network error, and is not
                // left waiting.
                if (error || !page) return patched(std::nullopt, GADErrorWithCode(GADErrorNetworkError));
                // The page stays held until it has answered.
                page->patchClientSideRequestBuildingOutput(
                    output, [page, patched](std::optional<Value::Dictionary> result, std::optional<platform::Error> error) {
                        patched(std::move(result), std::move(error));
                    });
            });
    };
    return services;
}

// A request of no ad unit that carries only the origin.
void collectConstantsSignals(const std::optional<std::string>& origin,
                             std::function<void(std::optional<Value::Dictionary>)> completion) {
    auto request = GADRequest::request();
    request->setRequestOrigin(origin);
    // The provider's completion takes an optional, but this path always hands it a dictionary,
    // which may be empty.
    GADSignals::sharedInstance()->createSignalDictionaryWithTargeting(
        GADTargeting::make(request, std::nullopt),
        [completion = std::move(completion)](Value::Dictionary signals) { completion(std::move(signals)); });
}

}  // namespace

void GADInstallRequestServices() {
    static std::once_flag once;
    // Callers that arrive while the first one is still installing wait here until it is done, so
    // nobody returns with only some of the callbacks in place.
    std::call_once(once, [] {
        GADSetClientSideRequestServices(clientSideRequestServices());
        GADSDKCoreContext::setConstantsSignalsProvider(collectConstantsSignals);
        // Opens that click protection blocks are reported to the active page, if there is one.
        GADSetBlockedOpenActionHandler([](const Value::Dictionary& parameters) {
            if (auto page = GADJSContextController::sharedInstance()->SDKCoreContext()) {
                page->notifyBlockedOpenActionWithParameters(parameters);
            }
        });
        // The click's URL, view and ad are passed through unchanged, and the result is handed back
        // as it comes.
        GADSetClickSignalsDecorator([](const platform::URL& url, const std::shared_ptr<platform::UIView>& view,
                                       const std::shared_ptr<GADAdContent>& ad) { return GADSpamSignalsForAdEvent(url, view, ad); });
    });
}
