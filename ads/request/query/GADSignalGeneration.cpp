/*
 * Turns a signal request into a generated signal by way of the query info chain. GADGenerateSignal
 * validates the request, copies it and has GADTargetingForAnySignalRequest build a targeting with
 * the signal sources of its format. GADEncryptSignalsForQueryInfo then collects and encrypts, and
 * the resulting query info is repackaged as the signal the application receives.
 */
#include "ads/request/query/GADSignalGeneration.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/request/load/GADRemoteConfigurationSource.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/loader/GADAdLoaderAdTypes.h"
#include "ads/request/query/GADQueryInfo.h"
#include "ads/request/query/GADQueryInfoCreation.h"
#include "ads/request/query/GADSignalRequest.h"
#include "ads/request/signals/GADCommonSignalSources.h"
#include "platform/core/DispatchQueue.h"

namespace {

constexpr const char* kGenerateSignalCall = "+[GADMobileAds generateSignal:completionHandler:]";

// Logs the text at once and hands the same text over with code 0 on the main queue, after the
// refused call has gone on.
void refuse(const std::string& text, GADGenerateSignalCompletion completion) {
    GADLogErrorEventWithFormat(nullptr, "Error generating SCAR signals: %@", text);
    platform::DispatchQueue::main()->async(
        [completion = std::move(completion), text] { completion(nullptr, GADErrorWithCode(0, text)); });
}

// What all formats share. The ad types are written to a copy of the fields, so the request passed
// in stays unchanged. adOptionParameters() is virtual, so the options are those of the concrete
// format.
std::shared_ptr<GADTargeting> baseTargeting(const GADSignalRequest& request, GADRequest::Strings adTypes) {
    std::shared_ptr<GADRequest> fields = request.fields().copy();
    fields->setAdTypes(std::move(adTypes));
    std::shared_ptr<GADTargeting> targeting = GADTargeting::make(fields, request.adUnitID());
    targeting->setIsSCARv2API(true);
    targeting->setSignalType(request.signalType());
    targeting->setAdOptionParameters(request.adOptionParameters());
    return targeting;
}

}  // namespace

// The concrete class picks the branch, not the ad type string. A class that is neither banner nor
// native falls through to the end and gets the shared targeting.
std::shared_ptr<GADTargeting> GADTargetingForAnySignalRequest(const GADSignalRequest& request) {
    if (const auto* banner = dynamic_cast<const GADBannerSignalRequest*>(&request)) {
        auto targeting = baseTargeting(request, {request.adType()});
        // `adSize` is the one requested size; `adSizes` below is the separate list of valid sizes.
        // Neither is derived from the other here.
        targeting->setAdSize(banner->adSize);
        GADAddInlineAdaptiveSlotSignalSource(targeting, banner->adSize);
        GADAddAdSizeSignalSource(targeting, banner->adSize);
        GADAddValidAdSizesSignalSource(targeting, banner->adSizes);
        return targeting;
    }
    if (const auto* native = dynamic_cast<const GADNativeSignalRequest*>(&request)) {
        // Ad-loader types that yield no names fall back to the request's own type: an empty list
        // gives {"native"}.
        std::vector<std::string> names = GADAdTypeNamesForAdLoaderTypes(native->adLoaderAdTypes);
        auto targeting = baseTargeting(request, names.empty() ? GADRequest::Strings{request.adType()} : names);
        GADAddNativeTemplatesSignalSource(*targeting, native->adLoaderAdTypes);
        if (native->adLoaderAdTypes.count(kGADAdLoaderAdTypeNative)) GADAddNativeAdSettingsSignalSource(*targeting);
        // Template identifiers count only when the custom native type is asked for; filled in
        // without it, they are left out. The banner sizes below follow the same rule.
        if (native->adLoaderAdTypes.count(kGADAdLoaderAdTypeCustomNative)) {
            GADAddCustomTemplateIDsSignalSource(*targeting, native->customNativeAdFormatIDs);
        }
        if (native->adLoaderAdTypes.count(kGADAdLoaderAdTypeBanner)) {
            GADAddValidAdSizesSignalSource(targeting, native->adSizes);
        }
        return targeting;
    }
    auto targeting = baseTargeting(request, {request.adType()});
    // Matches the "rewarded" instantiation alone. The rewarded interstitial request is a separate
    // instantiation of the same template, not a subclass, so it gets no such source.
    if (dynamic_cast<const GADRewardedSignalRequest*>(&request)) GADAddRewardedAdSignalSource(targeting);
    return targeting;
}

// The order of the checks decides the error: on an unsupported system a null request still gets
// code 0, while a request without a format gets the system error.
void GADGenerateSignal(const std::shared_ptr<const GADSignalRequest>& request, GADGenerateSignalCompletion completion) {
    GADLogPublicAPICall(kGenerateSignalCall, nullptr);
    if (!completion) {
        GADLogger::sharedInstance().logFeature("0", "error", "<Zivire> Must provide a nonnull completion handler to %@.",
                                               std::string(kGenerateSignalCall));
        return;
    }
    if (!request) {
        refuse("Must provide a nonnull subclass of GADSignalRequest.", std::move(completion));
        return;
    }
    if (!GADIsOperatingSystemSupported()) {
        platform::DispatchQueue::main()->async([completion = std::move(completion)] {
            completion(nullptr, GADErrorWithCode(GADErrorOSVersionTooLow));
        });
        return;
    }
    // "unknown" is what the base class answers, so this catches the base itself and any subclass
    // that does not override adType().
    if (request->adType() == "unknown") {
        refuse("Must use a subclass of GADSignalRequest when generating signals.", std::move(completion));
        return;
    }
    GADApplication::sharedInstance()->runPublisherInitiatedEarlyActivities();
    GADRemoteConfigurationSource::sharedInstance()->refresh();
    // The request is copied first: later changes by the application do not reach this generation.
    std::shared_ptr<GADTargeting> targeting = GADTargetingForAnySignalRequest(*request->copy());
    // The signal type doubles as the requester type checked against the allow list. The final true
    // stores the query info whatever the setting says.
    GADEncryptSignalsForQueryInfo(
        targeting, {"generateSignal", request->signalType(), true},
        [completion = std::move(completion)](std::shared_ptr<GADQueryInfo> queryInfo, std::optional<platform::Error> error) {
            // Already on the main queue, so the completion is called directly. Without a query
            // info the signal stays null and the error is passed on; a missing request identifier
            // becomes an empty string.
            std::shared_ptr<GADGeneratedSignal> signal;
            if (queryInfo) {
                signal = std::make_shared<GADGeneratedSignal>(queryInfo->query(),
                                                              queryInfo->requestIdentifier().value_or(""));
            }
            completion(signal, error);
        });
}
