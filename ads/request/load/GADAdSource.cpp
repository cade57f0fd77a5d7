/*
 * Carries one load through a chain of asynchronous steps, each of which passes the completion to
 * the next or answers with it and stops. The chain runs from the configuration wait to the main
 * queue, where the server request is made, then on to ad info, signals, ad references, transaction
 * sources and rendering. From the main-queue step on, the server request is the state the steps
 * share, and the completion is a wrapped one that also posts the end of the load. The invalidated
 * flag is read at the start of three steps: creation of the request, the ad info step and
 * rendering. The closures hold the ad source strongly, so a caller may drop its own reference
 * while a load is running.
 */
#include "ads/request/load/GADAdSource.h"
#include "ads/request/load/GADStringForKey.h"

#include <mutex>

#include "ads/core/app/GADApplication.h"
#include "ads/core/crash/GADActiveQueryIDManager.h"
#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/dispatch/GADDeallocationMonitor.h"
#include "ads/core/dispatch/GADOperation.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADCLDCache.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/core/util/GADDigest.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/util/GADJSON.h"
#include "ads/native/render/GADInlineMultipleNativeAdsRenderer.h"
#include "ads/native/render/GADInlineSingleNativeAdRenderer.h"
#include "ads/render/renderers/GADInlineBannerAdRenderer.h"
#include "ads/render/renderers/GADInlineInterstitialAdRenderer.h"
#include "ads/mediation/render/GADMediationRenderers.h"
#include "ads/request/load/GADNetworkServerTransactionSource.h"
#include "ads/request/load/GADRecursiveAdRenderer.h"
#include "ads/request/load/GADRemoteConfigurationSource.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADServerTransactionSource.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/query/GADQueryInfo.h"
#include "ads/request/query/GADQueryInfoCollection.h"
#include "ads/request/render/GADRenderingBundle.h"
#include "ads/request/render/GADResponseInfo.h"
#include "ads/request/render/GADServerResponse.h"
#include "ads/request/render/GADServerResponseActions.h"
#include "ads/request/render/GADServerTransaction.h"
#include "ads/request/signals/GADHashedIdentifiers.h"
#include "ads/request/signals/GADOSSignals.h"
#include "ads/measure/analytics/GADAnalytics.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"

namespace {

using Completion = GADAdSource::Completion;

// Tells a developer, once per process, how to get test ads on this device.
void logTestDeviceHintOnce() {
    // The flag is used up by the first run even when that run returns early. If test mode is on at
    // the first load, the hint will not appear later in the process either.
    static std::once_flag once;
    std::call_once(once, [] {
        const GADTestMode mode = GADApplication::sharedInstance()->testMode();
        if (mode.testModeEnabled || mode.configuredTestDevice) return;
        const std::string hashed = GADHashedDeviceString();
        if (hashed.empty()) return;
        GADLogger::sharedInstance().logFeature(
            "", "",
            "<Zivire> To get test ads on this device, set: \nObjective-C\n\tGADMobileAds.sharedInstance.requestConfiguration."
            "testDeviceIdentifiers = @[ @\"%@\" ];\nSwift\n\tGADMobileAds.sharedInstance().requestConfiguration."
            "testDeviceIdentifiers = [ \"%@\" ]",
            hashed, hashed);
        // When the MD5 of the vendor string equals the hashed identifier, the identifier depends
        // on the vendor string, and the note about resets applies.
        const auto vendor = GADOSSignals::sharedInstance()->vendorString();
        if (vendor && !vendor->empty() && GADMD5HexStringOfString(*vendor) == hashed) {
            GADLogger::sharedInstance().logFeature(
                "", "", "<Zivire> Note that test device identifiers may be reset when uninstalling and reinstalling the application.");
        }
    });
}

// Gives the failure paths a real, empty object, so that the completion does not receive a null
// pointer from them.
std::shared_ptr<const GADResponseInfo> emptyResponseInfo() { return std::make_shared<const GADResponseInfo>(); }

// Entries that are not strings are dropped. An empty list is no special case: the source loop then
// ends at once and the load answers with the general internal error.
std::vector<std::string> transactionSourceNames() {
    std::vector<std::string> names;
    for (const auto& name : GADSettings::sharedInstance()->arrayForKey("server_transaction_sources")) {
        if (name.isString()) names.push_back(*name.asString());
    }
    return names;
}

// Wraps the caller's completion: records the first error, attaches the response information to
// every error, announces the end of the load and answers.
Completion loadFinishedWrapper(std::shared_ptr<GADAdSource> adSource, std::shared_ptr<GADServerRequest> serverRequest,
                               Completion completion) {
    // The order inside matters: the error reaches the context and the ads' names are gathered
    // before the notification goes out, and the ads are moved into the completion only after that.
    // Observers therefore hear of the end of the load before the caller does.
    return [adSource = std::move(adSource), serverRequest = std::move(serverRequest),
            completion = std::move(completion)](std::optional<GADAds> ads, GADErrors errors,
                                                std::shared_ptr<const GADResponseInfo> responseInfo) {
        if (!responseInfo) responseInfo = emptyResponseInfo();
        // The context takes the first error only, while the loop below rebuilds the whole list.
        if (!errors.empty()) GADEventContextSetError(serverRequest->context(), errors.front());
        GADErrors rebuilt;
        const platform::Value::Dictionary attached{
            {kGADResponseInfoErrorKey, platform::Value(responseInfo->dictionaryRepresentation())}};
        for (const auto& error : errors) {
            // The user info is copied and extended, and a new error is made with the same domain
            // and code, so code that compares those two sees no difference.
            platform::Value::Dictionary userInfo = error.userInfo();
            GADDictionaryDeepMerge(userInfo, attached);
            rebuilt.emplace_back(error.domain(), error.code(), std::move(userInfo));
        }
        // The bus carries values, so each ad is announced by its class name; observers (the
        // request statistics) look for a non-empty array.
        platform::Value::Dictionary userInfo;
        if (ads) {
            platform::Value::Array announced;
            // A null ad is announced as an empty string, which keeps the array as long as the list
            // of ads.
            for (const auto& ad : *ads) announced.emplace_back(ad ? ad->className() : std::string());
            userInfo["ads"] = platform::Value(std::move(announced));
        }
        GADPostNotification(kGADServerRequestLoadDid, serverRequest, userInfo);
        completion(std::move(ads), std::move(rebuilt), std::move(responseInfo));
        (void)adSource;  // kept alive until the answer has returned
    };
}

}  // namespace

// Registration has to precede the first load, because transaction sources are looked up by name in
// the class registry and an unknown name is passed over. The constructor is private so that an ad
// source is owned by a shared_ptr from the start, which shared_from_this in the loading steps
// relies on.
std::shared_ptr<GADAdSource> GADAdSource::make(std::weak_ptr<GADAdSourceDelegate> delegate) {
    GADNetworkServerTransactionSource::registerClass();
    GADRecursiveAdRenderer::registerClass();
    GADInlineBannerAdRenderer::registerClass();
    GADInlineInterstitialAdRenderer::registerClass();
    GADInlineSingleNativeAdRenderer::registerClass();
    GADInlineMultipleNativeAdsRenderer::registerClass();
    GADRegisterMediationRenderers();
    return std::shared_ptr<GADAdSource>(new GADAdSource(std::move(delegate)));
}

// Serves both kinds of completion. Before the server request exists it gets the caller's own, so
// no notification is posted; in the later steps it gets the wrapped one, which posts the end of
// the load and attaches the response information.
void GADAdSource::callCompletionHandlerWithInvalidatedError(const Completion& completion) {
    completion(std::nullopt, {GADErrorWithCode(GADErrorInternalError, "Ad source invalidated. Ignoring request.")},
               emptyResponseInfo());
}

void GADAdSource::loadAdsWithTargeting(std::shared_ptr<GADTargeting> targeting, Completion completion) {
    if (!GADIsOperatingSystemSupported()) {
        completion(std::nullopt, {GADErrorWithCode(GADErrorOSVersionTooLow)}, emptyResponseInfo());
        return;
    }
    GADApplication::sharedInstance()->runPublisherInitiatedEarlyActivities();
    // Runs on a background queue so that the load does not wait for the device identifier to be
    // hashed.
    platform::DispatchQueue::global()->async([] { logTestDeviceHintOnce(); });
    const auto& remoteConfiguration = GADRemoteConfigurationSource::sharedInstance();
    if (targeting->adUnitID() && !targeting->adUnitID()->empty()) {
        remoteConfiguration->saveLastRequestedAdUnitIDIfNeeded(*targeting->adUnitID());
    }
    remoteConfiguration->refresh();

    const double wait = GADSettings::sharedInstance()->doubleForKey("max_cld_wait_secs");
    auto self = shared_from_this();
    // A valid cache or a wait of zero or less skips the waiting altogether. With a wait of 2, an
    // invalid cache holds the load back for up to about two seconds while the refresh started
    // above may bring a configuration.
    if (GADCLDCacheIsValid() || wait <= 0) {
        createServerRequestOnMainQueue(std::move(targeting), std::move(completion));
        return;
    }
    const int64_t start = GADMillisecondsSinceBoot();
    auto observers = std::make_shared<GADObserverCollection>();
    auto operation = GADOperation::make(
        "com.zivire.vorov.n.wait-for-cld", wait,
        [observers](GADOperation::Finish finish) {
            // The cache may have become valid between the test above and the start of this
            // operation. Without a second look, the load would wait for a notification that has
            // already been posted.
            if (GADCLDCacheIsValid()) {
                finish({}, std::nullopt);
                return;
            }
            observers->addObserverForName(kGADCLDUpdateDidNotification, GADObserverCollection::allObjects(), nullptr,
                                          [finish](const GADNotification&) { finish({}, std::nullopt); });
        },
        [self, observers, targeting, start, completion](std::any, std::optional<platform::Error> error) {
            const int64_t elapsed = GADElapsedMilliseconds(start, GADMillisecondsSinceBoot());
            // The sign tells the outcome: a configuration that arrives after 350 ms is stored as
            // 350, a wait that ends with an error after 2000 ms as -2000. In both cases the load
            // goes on, so a missing configuration delays a load but does not fail it.
            targeting->setCLDWaitTime(error ? -elapsed : elapsed);
            self->createServerRequestOnMainQueue(targeting, completion);
        });
    operation->start();
}

// Moves to the main queue even if the caller is already there, so the delegate is asked on the
// main thread and after loadAdsWithTargeting has queued the step.
void GADAdSource::createServerRequestOnMainQueue(std::shared_ptr<GADTargeting> targeting, Completion completion) {
    auto self = shared_from_this();
    platform::DispatchQueue::main()->async([self, targeting = std::move(targeting), completion = std::move(completion)] {
        if (self->invalidated()) {
            callCompletionHandlerWithInvalidatedError(completion);
            return;
        }
        auto serverRequest = GADServerRequest::make(targeting);
        // The ad unit and the origin go into the context before the notification below, so its
        // observers can already read them there.
        if (targeting->adUnitID()) serverRequest->context()->setUserInfoObject(*targeting->adUnitID(), "ad_unit");
        if (targeting->requestOrigin()) {
            serverRequest->context()->setUserInfoObject(*targeting->requestOrigin(), "origin");
        }
        GADPostNotification(kGADServerRequestLoadWill, serverRequest);
        // Every answer after the "will" notification has to go through this wrapper. A path that
        // called the caller's completion directly would leave observers without the matching "did"
        // notification.
        auto wrapped = loadFinishedWrapper(self, serverRequest, completion);
        // The delegate is held weakly; if it is gone by now, the load continues as if it had
        // agreed.
        if (auto delegate = self->delegate_.lock()) {
            std::optional<platform::Error> refusal;
            if (!delegate->adSourceShouldLoadRequest(*self, *targeting, refusal) && refusal) {
                wrapped(std::nullopt, {*refusal}, emptyResponseInfo());
                return;
            }
        }
        // The remaining work leaves the main queue here; the wrapped completion is then called
        // from wherever the chain ends.
        platform::DispatchQueue::global()->async([self, serverRequest, wrapped] { self->asyncLoadAd(serverRequest, wrapped); });
    });
}

// Settles which ad info the request uses before anything is collected. The request's own comes
// first, then the one the targeting carries, and only then is the ad string looked up. A request
// with neither ad info nor ad string goes on as an ordinary load.
void GADAdSource::asyncLoadAd(std::shared_ptr<GADServerRequest> serverRequest, Completion completion) {
    if (invalidated()) {
        callCompletionHandlerWithInvalidatedError(completion);
        return;
    }
    const auto& targeting = serverRequest->targeting();
    // A targeting made from an ad string has already used up the string's query info.
    if (!serverRequest->adInfo() && targeting->adInfo()) serverRequest->setAdInfo(targeting->adInfo());
    if (!serverRequest->adInfo() && targeting->adString()) {
        // Only an ad string whose query info the SDK still holds can be rendered.
        const auto found = GADAdInfoInternalFromAdString(*targeting->adString());
        if (!found) {
            completion(std::nullopt,
                       {GADErrorWithCode(GADErrorInvalidAdString, "The ad string could not be loaded because it was invalid.")},
                       emptyResponseInfo());
            return;
        }
        serverRequest->setAdInfo(GADAdInfo{found->adString, found->fetchURLString, found->queryDictionary});
    }
    // Applies to ad info from any of the three origins. The context is tagged before the signals
    // are collected, and "type2" is set only when there is a non-empty fetch URL.
    if (auto info = serverRequest->adInfo()) {
        if (info->queryDictionary) GADTagQueryInfoEventContext(serverRequest->context(), *info->queryDictionary);
        serverRequest->context()->setUserInfoObject("render", "scar_context");
        if (info->fetchURLString && !info->fetchURLString->empty()) {
            serverRequest->context()->setUserInfoObject(platform::Value(1), "type2");
        }
    }
    serverRequest->updateAdapters();
    auto self = shared_from_this();
    serverRequest->updateSignalsWithCompletionHandler(
        [self, serverRequest, completion] { self->asyncLoadWithSignals(serverRequest, completion); });
}

// Runs once the signals are complete. An error while the ad references are prepared ends the load
// here, without trying any transaction source. The list of source names is read at this point,
// once per load, and then travels along by value.
void GADAdSource::asyncLoadWithSignals(std::shared_ptr<GADServerRequest> serverRequest, Completion completion) {
    auto self = shared_from_this();
    serverRequest->updateAdReferencesWithCompletionHandler(
        [self, serverRequest, completion](std::optional<platform::Error> error) {
            if (error) {
                completion(std::nullopt, {*error}, emptyResponseInfo());
                return;
            }
            self->loadFromServerTransactionSources(serverRequest, transactionSourceNames(), 0, {}, completion);
        });
}

// Tries one source per call and calls itself with index + 1 when that source brings no
// transaction. With sources A and B, a time-out of A leads to index 1 with A's error in the list;
// if B then delivers, the transaction is rendered, and if B fails too, the list holds both errors
// in that order.
void GADAdSource::loadFromServerTransactionSources(std::shared_ptr<GADServerRequest> serverRequest,
                                                   std::vector<std::string> sources, size_t index, GADErrors errors,
                                                   Completion completion) {
    if (index >= sources.size()) {
        loadServerTransaction(nullptr, std::move(errors), std::move(completion));
        return;
    }
    const std::string& name = sources[index];
    auto& registry = platform::ClassRegistry::shared();
    // An unknown name is logged but adds nothing to the errors. If that happens to every name in
    // the list, the load ends with the general internal error and not with one that names the
    // missing source.
    if (!registry.classExists(name)) {
        GADLogErrorEventWithFormat(serverRequest->context(), "Missing server transaction source: %@", name);
        loadFromServerTransactionSources(std::move(serverRequest), std::move(sources), index + 1, std::move(errors),
                                         std::move(completion));
        return;
    }
    auto source = std::dynamic_pointer_cast<GADServerTransactionSource>(registry.create(name));
    // The cast also catches a registered class that is not a transaction source: it gives null,
    // and the name is passed over like an unknown one.
    if (!source) {
        GADLogErrorEventWithFormat(serverRequest->context(), "Couldn't create server transaction source: %@", name);
        loadFromServerTransactionSources(std::move(serverRequest), std::move(sources), index + 1, std::move(errors),
                                         std::move(completion));
        return;
    }
    auto self = shared_from_this();
    const double timeout = GADSettings::sharedInstance()->doubleForKey("server_transaction_source_timeout");
    auto operation = GADOperation::make(
        kGADServerTransactionSourceOperationName, timeout,
        [source, serverRequest](GADOperation::Finish finish) {
            // The callback captures the source itself, since nothing else in this class keeps it
            // once the operation's start block has gone.
            source->createServerTransactionForServerRequest(
                serverRequest, [source, serverRequest, finish](std::shared_ptr<GADServerTransaction> transaction,
                                                               std::vector<GADServerResponseAction> actions,
                                                               std::optional<platform::Error> error) {
                    // The timestamp is read when the source answers, and 0 stands in if the
                    // signals have none. The response actions are applied before finish and do not
                    // depend on a transaction, so an answer that carries only an error still has
                    // its actions carried out.
                    const auto signals = serverRequest->signals();
                    auto stamp = signals.find("start_signals_timestamp");
                    GADApplyServerResponseActions(actions, stamp != signals.end() ? stamp->second.doubleValue() : 0);
                    finish(std::move(transaction), std::move(error));
                });
        },
        [self, serverRequest, sources, index, errors, completion](std::any result,
                                                                  std::optional<platform::Error> error) mutable {
            // The error is kept even if a transaction came with it, but the transaction decides
            // how the load goes on.
            if (error) errors.push_back(*error);
            std::shared_ptr<GADServerTransaction> transaction;
            // The pointer form of any_cast gives null for an empty result, such as a failed
            // operation may leave, where the reference form would throw. It matches the exact type
            // only, so finish above must be given a shared_ptr to GADServerTransaction and not to
            // a derived class.
            if (auto* value = std::any_cast<std::shared_ptr<GADServerTransaction>>(&result)) transaction = *value;
            if (transaction) {
                self->loadServerTransaction(std::move(transaction), std::move(errors), std::move(completion));
                return;
            }
            self->loadFromServerTransactionSources(std::move(serverRequest), std::move(sources), index + 1,
                                                   std::move(errors), std::move(completion));
        });
    operation->start();
}

// The end of the source loop, reached with a transaction or with null once the sources are used
// up. Errors of earlier sources are dropped when a transaction is there: a later success hides
// them from the caller.
void GADAdSource::loadServerTransaction(std::shared_ptr<GADServerTransaction> transaction, GADErrors errors,
                                        Completion completion) {
    if (transaction) {
        renderServerTransaction(std::move(transaction), std::move(completion));
        return;
    }
    if (errors.empty()) {
        errors.push_back(GADInternalErrorWithCode(
            GADInternalErrorGeneral, "No server transactions or errors provided by any server transaction source."));
    }
    // Only the last error is reported: after errors from A and then B, the caller gets B's, and it
    // is also the one that the wrapper records in the context.
    completion(std::nullopt, {errors.back()}, emptyResponseInfo());
}

// The last point at which invalidation stops a load. Once rendering has begun, its result is
// delivered even if the ad source is invalidated meanwhile.
void GADAdSource::renderServerTransaction(std::shared_ptr<GADServerTransaction> transaction, Completion completion) {
    if (invalidated()) {
        callCompletionHandlerWithInvalidatedError(completion);
        return;
    }
    auto serverRequest = transaction->serverRequest();
    const auto common = transaction->serverResponse()->common();
    const auto queryID = GADStringForKey(common, "zid_query_id");
    // Set before the render notification, so that observers of the rendering find the identifier
    // in the context.
    if (queryID) serverRequest->context()->setUserInfoObject(*queryID, "zid");
    const auto analyticsAdEventID = GADStringForKey(common, "analytics_query_ad_event_id");
    GADPostNotification(kGADServerRequestRenderWill, serverRequest);
    GADRenderServerTransaction(
        transaction, [serverRequest, queryID, analyticsAdEventID, completion](GADAds rendered, GADErrors errors,
                                                          std::shared_ptr<GADResponseInfo> responseInfo) {
            std::optional<GADAds> ads;
            // An empty list becomes none, so the caller sees "no ads" in one form only, and the
            // wrapper then leaves "ads" out of its notification.
            if (!rendered.empty()) ads = std::move(rendered);
            if (queryID && ads) {
                // Each ad's handler holds the manager that added its identifier, so the identifier
                // goes with the ad even when the query log has been switched off meanwhile.
                auto manager = GADActiveQueryIDManager::sharedInstance();
                // The identifier is added once per ad and taken back once per ad. A response with
                // three ads adds the same identifier three times, and each ad removes one when it
                // is deallocated. A null ad is skipped for both halves, which keeps them balanced.
                for (const auto& ad : *ads) {
                    if (!manager || !ad) continue;
                    manager->addQueryID(*queryID);
                    GADAddDeallocationHandler(*ad, [manager, id = *queryID] { manager->removeQueryID(id); });
                }
            }
            // Depends only on the identifier in the response, so the event is logged even when
            // rendering produced no ads.
            if (analyticsAdEventID) {
                if (auto analytics = GADAnalytics::sharedInstance()) {
                    analytics->logEventWithName("_aq", *analyticsAdEventID, std::nullopt);
                }
            }
            // The end of rendering is posted before the completion runs, and the completion posts
            // the end of the load, so observers see the two in that order. The adapters are
            // cleared in between, before the caller gets its answer.
            GADPostNotification(kGADServerRequestRenderDid, serverRequest);
            serverRequest->clearRTBAdapters();
            completion(std::move(ads), std::move(errors), std::move(responseInfo));
        });
}
