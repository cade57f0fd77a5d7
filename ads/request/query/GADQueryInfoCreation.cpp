/*
 * Turns a request and an ad format into a query info by collecting signals and having the SDK Core
 * page encrypt them. The public calls log themselves and meet in GADCreateQueryInfoHelper, which
 * refuses bad input and prepares a targeting; GADEncryptSignalsForQueryInfo, which signal
 * generation uses too, takes over from there. One server request travels through its nested
 * callbacks: main thread, global queue, signal collection, page, encryption. Every outcome of that
 * chain goes through finish(), which builds and may store the query info, then notifies and
 * completes on the main queue.
 */
#include "ads/request/query/GADQueryInfoCreation.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/js/GADJSContextController.h"
#include "ads/core/js/GADSDKCoreContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADJSON.h"
#include "ads/request/client/GADClientSideRequestBuilding.h"
#include "ads/request/load/GADExtras.h"
#include "ads/request/load/GADRemoteConfigurationSource.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/query/GADQueryInfo.h"
#include "ads/request/query/GADQueryInfoCollection.h"
#include "ads/request/signals/GADBlockSignalSource.h"
#include "ads/request/signals/GADCommonSignalSources.h"
#include "ads/request/signals/GADStaticSignal.h"

namespace {

// Answers refusals made before a server request exists, so no load notification is posted for
// them. The block is queued even when the caller is already on the main queue, so the completion
// does not run inside the create call.
void completeOnMain(GADQueryInfoCompletion completion, std::shared_ptr<GADQueryInfo> queryInfo,
                    std::optional<platform::Error> error) {
    platform::DispatchQueue::main()->async(
        [completion = std::move(completion), queryInfo, error] { completion(queryInfo, error); });
}

// Reads the requester type from the request's extras. Missing extras, missing parameters or a
// value that is not a string all give none, and the adapters are then not updated for this
// request.
std::optional<std::string> queryInfoType(const GADRequest& request) {
    auto extras = request.networkExtrasMap().find("GADExtras");
    if (extras == request.networkExtrasMap().end()) return std::nullopt;
    auto* typed = dynamic_cast<const GADExtras*>(extras->second.get());
    if (!typed || !typed->additionalParameters()) return std::nullopt;
    auto type = typed->additionalParameters()->find("query_info_type");
    if (type == typed->additionalParameters()->end() || !type->second.isString()) return std::nullopt;
    return *type->second.asString();
}

// Exact, case-sensitive match; entries that are not strings are skipped. With the list ["a", 3,
// "b"], "b" is held, while "B" and "3" are not.
bool allowListHolds(const std::string& type) {
    for (const platform::Value& entry :
         GADSettings::sharedInstance()->arrayForKey("update_adapters_requester_type_allow_list")) {
        if (entry.isString() && *entry.asString() == type) return true;
    }
    return false;
}

// The one end of the chain, for success and failure alike. `failure` wins over `result`; without a
// failure, the result still has to carry a "params" string to count as a success.
void finish(const std::shared_ptr<GADServerRequest>& serverRequest, const std::optional<platform::Value::Dictionary>& result,
            const std::optional<platform::Error>& failure, bool alwaysStore, GADQueryInfoCompletion completion) {
    platform::Value::Dictionary signals = serverRequest->signals();
    if (!signals.empty()) GADTagQueryInfoEventContext(serverRequest->context(), signals);
    if (result) {
        // Messages under "csrb_errors" are only logged against this request's context; they do not
        // turn a usable answer into a failure.
        auto errors = result->find("csrb_errors");
        if (errors != result->end() && errors->second.asArray()) {
            for (const platform::Value& message : *errors->second.asArray()) {
                if (message.isString()) GADLogErrorEvent(serverRequest->context(), *message.asString());
            }
        }
    }
    std::shared_ptr<GADQueryInfo> queryInfo;
    std::optional<platform::Error> publicError;
    std::optional<platform::Error> error = failure;
    // Past this check, an empty `error` guarantees that `result` exists and holds a "params"
    // string. The success branch dereferences both without looking again, so the condition must
    // not be loosened alone.
    if (!error && !(result && result->count("params") && result->at("params").isString())) {
        // An answer without its text cannot be forwarded.
        error = GADInternalErrorWithCode(GADInternalErrorJavaScriptFailed);
    }
    // Two errors are kept apart from here: the original one goes to the event context and the
    // notification, its public counterpart to the application. An error with no public counterpart
    // becomes GADErrorInternalError, so a failed completion does not arrive without an error.
    if (error) {
        GADLogErrorEventWithFormat(nullptr, "Error generating SCAR signals: %@", error->localizedDescription());
        publicError = GADPublicErrorFromError(error);
        if (!publicError) publicError = GADErrorWithCode(GADErrorInternalError);
        GADEventContextSetError(serverRequest->context(), *error);
    } else {
        // The encrypted signals are optional: without a "signal_dictionary" the query info is made
        // with an empty dictionary.
        platform::Value::Dictionary encrypted;
        auto dictionary = result->find("signal_dictionary");
        if (dictionary != result->end() && dictionary->second.asDictionary()) encrypted = *dictionary->second.asDictionary();
        queryInfo = std::make_shared<GADQueryInfo>(*result->at("params").asString(), signals, std::move(encrypted));
        // Signal generation passes true and skips the setting; "createQuery" passes false and
        // leaves the choice to it. The add is queued before the completion is, so a lookup made
        // from the completion waits behind it on the collection's serial queue and finds the
        // entry.
        if (alwaysStore || GADSettings::sharedInstance()->boolForKey("should_store_queryinfos")) {
            GADQueryInfoCollection::sharedInstance().addQueryInfo(queryInfo);
        }
    }
    // Notification and completion share one main-queue block, so observers learn that the load
    // ended before the application gets its answer.
    platform::DispatchQueue::main()->async([serverRequest, error, queryInfo, publicError, completion] {
        platform::Value::Dictionary userInfo;
        if (error) userInfo["error"] = GADJSONSafeError(*error);
        GADPostNotification(kGADServerRequestLoadDid, serverRequest, userInfo);
        completion(queryInfo, publicError);
    });
}

}  // namespace

void GADCreateQueryInfoWithRequest(const std::shared_ptr<const GADRequest>& request, int64_t adFormat,
                                   GADQueryInfoCompletion completion) {
    GADLogPublicAPICall("+[GADQueryInfo createQueryInfoWithRequest:adFormat:completionHandler:]", nullptr);
    GADCreateQueryInfoHelper(request, adFormat, std::nullopt, std::move(completion));
}

void GADCreateQueryInfoWithRequest(const std::shared_ptr<const GADRequest>& request, int64_t adFormat,
                                   const std::optional<std::string>& adUnitID, GADQueryInfoCompletion completion) {
    GADLogPublicAPICall("+[GADQueryInfo createQueryInfoWithRequest:adFormat:adUnitID:completionHandler:]", nullptr);
    GADCreateQueryInfoHelper(request, adFormat, adUnitID, std::move(completion));
}

// The checks run from cheapest to report to most specific: no completion, unsupported system,
// unknown format. The early activities and the configuration refresh start only once all three
// have passed.
void GADCreateQueryInfoHelper(const std::shared_ptr<const GADRequest>& request, int64_t adFormat,
                              const std::optional<std::string>& adUnitID, GADQueryInfoCompletion completion) {
    // With nobody to answer, the refusal can only be logged.
    if (!completion) {
        GADLogger::sharedInstance().logFeature(
            "0", "error", "<Zivire> Must provide a nonnull completion handler to %@.",
            std::string("+[GADQueryInfo createQueryInfoHelperWithRequest:adFormat:adUnitID:completionHandler:]"));
        return;
    }
    if (!GADIsOperatingSystemSupported()) {
        completeOnMain(std::move(completion), nullptr, GADErrorWithCode(GADErrorOSVersionTooLow));
        return;
    }
    // Working on a copy keeps the ad type set below out of the application's own request. A null
    // request is accepted and stands for a newly made one.
    std::shared_ptr<GADRequest> copy = request ? request->copy() : GADRequest::request();
    // If -5 maps to no ad type, the application gets code 0 with "Invalid ad format (-5).", and
    // the same text is logged.
    std::optional<std::string> adType = GADAdTypeForQueryInfoFormat(adFormat);
    if (!adType) {
        std::string text = GADStringWithFormat("Invalid ad format (%@).", adFormat);
        GADLogErrorEventWithFormat(nullptr, "Error generating SCAR signals: %@", text);
        completeOnMain(std::move(completion), nullptr, GADErrorWithCode(0, text));
        return;
    }
    // Replaces whatever ad types the copy brought along: the format argument alone decides.
    copy->setAdTypes(GADRequest::Strings{*adType});
    GADApplication::sharedInstance()->runPublisherInitiatedEarlyActivities();
    GADRemoteConfigurationSource::sharedInstance()->refresh();
    std::shared_ptr<GADTargeting> targeting = GADTargeting::make(copy, adUnitID);
    GADEncryptSignalsForQueryInfo(targeting, {"createQuery", queryInfoType(*copy), false}, std::move(completion));
}

// Adds sources to the caller's targeting itself, not to a copy, so each call needs a targeting of
// its own.
void GADEncryptSignalsForQueryInfo(const std::shared_ptr<GADTargeting>& targeting, GADQueryInfoRoad road,
                                   GADQueryInfoCompletion completion) {
    GADRunOnMainThread([targeting, road, completion = std::move(completion)] {
        // "ri" gives the query info the request identifier its ad string is matched back by.
        GADAddCommonSignalSources(targeting);
        targeting->setSignalSource("ortb", GADBlockSignalSource::make(platform::DispatchQueue::global(), [] {
                                       return GADStaticSignal::make({{"rmr", platform::Value("1")}, {"scar", platform::Value(true)}});
                                   }));
        std::shared_ptr<GADServerRequest> serverRequest = GADServerRequest::make(targeting);
        // The context is marked before the first notification, so its observers can already tell
        // this request from an ordinary load.
        serverRequest->context()->setUserInfoObject(platform::Value(1), "is_scar");
        serverRequest->context()->setUserInfoObject(platform::Value(road.scarContext), "scar_context");
        GADPostNotification(kGADServerRequestLoadWill, serverRequest);
        // Adapter update and signal collection start off the main thread. The update comes first
        // because the signals are to be collected from the updated adapters.
        platform::DispatchQueue::global()->async([road, serverRequest, completion] {
            if (road.requesterType && allowListHolds(*road.requesterType)) serverRequest->updateAdapters();
            serverRequest->updateSignalsWithCompletionHandler([road, serverRequest, completion] {
                GADPostNotification(kGADServerRequestSDKCoreLoadWill, serverRequest);
                // The page is asked for only once the signals are collected. The "did"
                // notification in the callback is posted with or without a page, which keeps it
                // paired with the "will" above.
                GADJSContextController::sharedInstance()->asyncSDKCoreContext(
                    [road, serverRequest, completion](std::shared_ptr<GADSDKCoreContext> page, std::optional<platform::Error> error) {
                        GADPostNotification(kGADServerRequestSDKCoreLoadDid, serverRequest);
                        // A missing page that brings no error of its own is reported as a
                        // JavaScript failure, so finish() has a cause to pass on.
                        if (!page) {
                            finish(serverRequest, std::nullopt,
                                   error ? error : std::optional(GADInternalErrorWithCode(GADInternalErrorJavaScriptFailed)),
                                   road.alwaysStore, completion);
                            return;
                        }
                        // The page handed over encrypts, even when a newer one has become current; a
                        // sampled client-side rebuild goes along under "csrb_output".
                        GADAttachClientSideRequestBuildingOutput(
                            serverRequest->signals(), [road, serverRequest, completion, page](platform::Value::Dictionary signals) {
                                page->encryptSignalDictionary(
                                    std::move(signals),
                                    [road, serverRequest, completion](std::optional<platform::Value::Dictionary> result,
                                                                      std::optional<platform::Error> failure) {
                                        finish(serverRequest, result, failure, road.alwaysStore, completion);
                                    });
                            });
                    });
            });
        });
    });
}
