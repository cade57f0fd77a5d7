/*
 * Runs the shared path of a full-screen load: refuse a missing completion, check the input, build
 * a request and its targeting, and hand the targeting to the engine. The two entry points differ
 * in their source, an ad unit with a request or a ready response string, and meet in
 * loadTargeting. A failed input check is reported through the main queue, so the caller's
 * completion does not run inside the load call.
 */
#include "ads/formats/fullscreen/GADFullScreenAdLoading.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/load/GADAdStringFields.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/signals/GADCommonSignalSources.h"
#include "platform/core/DispatchQueue.h"

namespace {

void failLater(GADFullScreenAd::LoadCompletion completion, platform::Error error) {
    platform::DispatchQueue::main()->async([completion = std::move(completion), error] { completion(nullptr, error); });
}

void loadTargeting(const std::shared_ptr<GADTargeting>& targeting, const GADFullScreenFormat& format,
                   GADFullScreenAd::LoadCompletion completion) {
    if (format.rewarded) GADAddRewardedAdSignalSource(targeting);
    // The format is only a reference and the completion runs later, so the key is copied into the
    // closure.
    const std::string stackingSetting = format.stackingSetting;
    GADFullScreenAd::loadWithTargeting(targeting, [stackingSetting, completion](std::shared_ptr<GADFullScreenAd> ad,
                                                                               std::optional<platform::Error> error) {
        if (ad && !error) {
            // Read when the ad arrives, not when it was requested, so a setting changed in between
            // counts.
            ad->setBlockStackedPresentation(GADSettings::sharedInstance()->boolForKey(stackingSetting));
            completion(ad, std::nullopt);
            return;
        }
        // Also reached when an ad arrives together with an error: the ad is dropped and only the
        // error is passed on.
        completion(nullptr, GADPublicErrorFromError(error));
    });
}

bool acceptsCompletion(const GADFullScreenAd::LoadCompletion& completion) {
    if (completion) return true;
    GADLogger::sharedInstance().logFeature("", "error", "<Zivire> Must provide a nonnull completion handler.");
    return false;
}

}  // namespace

void GADLoadFullScreenAd(const std::string& adUnitID, const std::shared_ptr<const GADRequest>& request,
                         const GADFullScreenFormat& format, GADFullScreenAd::LoadCompletion completionHandler) {
    if (!acceptsCompletion(completionHandler)) return;
    platform::Error preflightError;
    // A null request is checked as one without an ad string, and goes on below as a fresh empty
    // request.
    if (!GADCanLoadAdWithRequest(request ? request->adString() : std::nullopt, &preflightError)) {
        failLater(std::move(completionHandler), preflightError);
        return;
    }
    // The application's request is never changed.
    auto copy = request ? request->copy() : std::make_shared<GADRequest>();
    copy->setAdTypes(GADRequest::Strings{format.adType});
    loadTargeting(GADTargeting::make(copy, adUnitID), format, std::move(completionHandler));
}

void GADLoadFullScreenAdWithResponseString(const std::string& adResponseString, const GADFullScreenFormat& format,
                                           GADFullScreenAd::LoadCompletion completionHandler) {
    if (!acceptsCompletion(completionHandler)) return;
    // Parsed here only to reject unusable text early; the result is discarded and the request
    // carries the raw string.
    if (!GADAdStringFieldsFromAdString(adResponseString)) {
        failLater(std::move(completionHandler),
                  GADErrorWithCode(21, "The ad string could not be loaded because it was invalid."));
        return;
    }
    auto request = std::make_shared<GADRequest>();
    request->setAdString(adResponseString);
    request->setAdTypes(GADRequest::Strings{format.adType});
    loadTargeting(GADTargeting::make(request, std::nullopt), format, std::move(completionHandler));
}
