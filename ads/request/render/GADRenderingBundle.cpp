/*
 * Renders a response's ad configurations in order of preference, several at a time where allowed,
 * and reports one outcome. start() queues renderNext(), which picks a slot; startSlot() launches
 * it, applyRenderResult() stores the answer, and slotDone() frees the slot and calls renderNext()
 * again, until finish() decides. Once started, the slot state is touched on lockQueue_ only, while
 * renderers and the final completion are launched on global queues. The queued closures hold a
 * shared pointer to the bundle and keep it alive.
 */
#include "ads/request/render/GADRenderingBundle.h"

#include <algorithm>
#include <cstdint>

#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADPinger.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/devtools/debug/GADDebugSignals.h"
#include "ads/devtools/inspector/GADInspector.h"
#include "ads/request/client/GADQueryThrottler.h"
#include "ads/request/render/GADAdConfigurationRenderStatistics.h"
#include "ads/request/render/GADAdNetworkResponseInfo.h"
#include "ads/request/render/GADConfigurationReaders.h"
#include "ads/request/render/GADConfigurationValues.h"
#include "ads/request/render/GADRenderOperation.h"
#include "ads/request/render/GADRendererTable.h"
#include "ads/request/render/GADResponseInfoForLoad.h"
#include "ads/request/render/GADServerResponse.h"
#include "ads/request/render/GADServerTransaction.h"
#include "platform/net/HTTPURLResponse.h"

namespace {

// Falls back to the root context, so callers use the result without a null check.
std::shared_ptr<GADEventContext> requestContext(const GADServerTransaction& transaction) {
    auto request = transaction.renderingRequest();
    std::shared_ptr<GADEventContext> context = request ? request->context() : nullptr;
    return context ? context : GADEventContext::rootContext();
}

// Without a response the list is empty, so renderNext() finds no slot and finishes at once.
std::vector<platform::Value::Dictionary> configurationsOf(const GADServerTransaction& transaction) {
    return transaction.serverResponse() ? transaction.serverResponse()->adConfigurations()
                                        : std::vector<platform::Value::Dictionary>{};
}

platform::Value::Dictionary commonOf(const GADServerTransaction& transaction) {
    return transaction.serverResponse() ? transaction.serverResponse()->common() : platform::Value::Dictionary{};
}

// A response that asks for it counts against the request's ad unit in the query throttler.
void registerThrottledFailure(const GADServerTransaction& transaction, const platform::Value::Dictionary& common) {
    // finish() calls this only when it reports the response's public error or a plain no-fill.
    // Without a request or a text "slotname" there is no ad unit to count against.
    const auto useThrottle = common.find("use_throttle");
    if (useThrottle == common.end() || !useThrottle->second.isNumber() || !useThrottle->second.boolValue()) return;
    const auto request = transaction.renderingRequest();
    if (!request) return;
    const auto signals = request->signals();
    const auto slotname = signals.find("slotname");
    if (slotname == signals.end() || !slotname->second.isString()) return;
    GADQueryThrottler::sharedInstance().registerFailureForAdUnitID(slotname->second.stringValue());
}

// While the inspector may show it, the finished load is kept for the inspector page; nested loads
// ("parent_signals") are part of their parent's.
void recordForInspector(const GADServerTransaction& transaction, const std::shared_ptr<const GADResponseInfo>& responseInfo,
                        const GADErrors& errors) {
    // Both switches are tested first, so signals, headers and body are not gathered when nothing
    // will be recorded.
    if (!GADIsInspectorAllowed() || !GADSettings::sharedInstance()->boolForKey("inspector_store_responses")) return;
    const auto request = transaction.renderingRequest();
    if (!request) return;
    const platform::Value::Dictionary signals = request->signals();
    const auto slotname = signals.find("slotname");
    if (slotname == signals.end() || !slotname->second.isString() || signals.count("parent_signals")) return;
    std::vector<std::string> adTypes;
    if (auto types = signals.find("ad_types"); types != signals.end() && types->second.isArray()) {
        for (const platform::Value& type : *types->second.asArray()) {
            if (type.isString()) adTypes.push_back(*type.asString());
        }
    }
    const std::shared_ptr<const GADServerResponse>& response = transaction.serverResponse();
    // These stay unset without a response, and the load is still recorded with its request and
    // errors.
    std::optional<platform::Value::Dictionary> headers;
    std::optional<platform::Value::Data> body;
    std::optional<platform::Value::Dictionary> extras;
    if (response) {
        if (const auto& http = response->rawResponse()) {
            platform::Value::Dictionary fields;
            for (const auto& [name, value] : http->allHeaderFields()) fields[name] = platform::Value(value);
            headers = std::move(fields);
        }
        body = response->rawResponseData();
        const platform::Value::Dictionary common = response->common();
        if (auto found = common.find("inspector_ad_transaction_extras"); found != common.end() && found->second.isDictionary()) {
            extras = *found->second.asDictionary();
        }
    }
    std::vector<platform::Error> publicErrors;
    for (const auto& error : errors) {
        // An error for which the conversion gives nothing is left out, so this list can be shorter
        // than errors.
        if (auto converted = GADPublicErrorCopyFromError(error)) publicErrors.push_back(std::move(*converted));
    }
    GADInspector::sharedInstance()->recordResponseInfo(responseInfo, *slotname->second.asString(), request->requestOrigin(),
                                                       request->URLRequest(), std::move(headers), std::move(body), adTypes,
                                                       std::move(extras), std::move(publicErrors));
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    // {"A", "B"} gives "A,B". finish() passes non-empty names only, so the text is empty just
    // before the first one.
    for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
    return text;
}

}  // namespace

// start() needs shared_from_this(), so a bundle must belong to a shared pointer before it is
// started; creating it here ensures that.
std::shared_ptr<GADRenderingBundle> GADRenderingBundle::make(std::shared_ptr<const GADServerTransaction> transaction,
                                                             InternalCompletion completion) {
    return std::shared_ptr<GADRenderingBundle>(new GADRenderingBundle(std::move(transaction), std::move(completion)));
}

// The transaction must not be null. One result slot is made per configuration, and an index means
// the same configuration in both arrays throughout. Some initialisers read members set before
// them, which works only while the class declares those members in this order.
GADRenderingBundle::GADRenderingBundle(std::shared_ptr<const GADServerTransaction> transaction,
                                       InternalCompletion completion)
    : lockQueue_(GADCreateDispatchQueue(kGADAdRenderingQueueLabel, GADQueueAttribute::Serial,
                                        GADQualityOfService::UserInitiated)),
      transaction_(std::move(transaction)),
      configurations_(configurationsOf(*transaction_)),
      common_(commonOf(*transaction_)),
      renderResultArray_(configurations_.size()),
      internalCompletionHandler_(std::move(completion)),
      startTimeInterval_(GADSecondsSinceBoot()) {
    // 0, negative or mistyped values behave as 1; a huge one means no limit, not an overflow.
    std::optional<double> maximum = GADConfigurationNumber(common_, "max_parallel_renderers");
    // 2.9 gives 2. The limit is applied before the cast, because converting a double beyond the
    // target's range is undefined.
    if (maximum && *maximum >= 1) {
        maxParallelRenderers_ = static_cast<size_t>(std::min(*maximum, static_cast<double>(UINT32_MAX)));
    }
}

void GADRenderingBundle::start() {
    lockQueue_->async([self = shared_from_this()] { self->renderNext(); });
}

// Slots with equal keys do not render at the same time. A slot without a key uses its index, such
// as "0" or "1", so two such slots do not block each other.
std::string GADRenderingBundle::parallelKey(size_t index) const {
    std::optional<std::string> key = GADConfigurationString(configurations_[index], "parallel_key");
    return key && !key->empty() ? *key : std::to_string(index);
}

// One scheduling step, run on lockQueue_ after a slot starts or ends. It walks the slots from the
// front and does at most one thing: start a slot, finish the load, or return to wait. Since
// startSlot() calls back here, one call from outside can still fill every free place.
void GADRenderingBundle::renderNext() {
    // Comparing with == is enough for the limit, because a slot is added only after this test and
    // one at a time.
    if (finished_ || renderOperationsInProgress_.size() == maxParallelRenderers_ || renderingSerially_) return;
    bool pendingEarlier = false;
    for (size_t index = 0; index < renderResultArray_.count(); ++index) {
        const std::string key = parallelKey(index);
        std::shared_ptr<GADAdRenderResult> result = renderResultArray_.renderResultAtIndex(index);
        if (result && !result->finished) {
            pendingEarlier = true;
            continue;
        }
        if (result) {
            // A finished slot without ads is passed over, which gives the next configuration its
            // turn.
            if (!result->hasAds()) continue;
            // A later fill waits for every earlier configuration still rendering.
            if (!pendingEarlier) finish();
            // Nothing behind a fill is started. If slot 1 has ads while slot 0 still renders, the
            // step ends here; when slot 0 ends without ads, slotDone() returns to this loop and
            // slot 1 wins, and when slot 0 brings ads, it wins itself.
            return;
        }
        // A serial configuration runs alone: here it waits for the running slots, and
        // renderingSerially_ holds back the others once it has started. Returning instead of
        // continuing keeps later slots from overtaking it.
        if (GADConfigurationBool(configurations_[index], "render_serially") && !renderOperationsInProgress_.empty()) {
            return;
        }
        // A busy key holds back this slot only, so a later one with another key may start first.
        // The slot that holds the key is an earlier one and has already set pendingEarlier, so the
        // load cannot finish while this one waits.
        if (renderOperationsInProgress_.count(key)) continue;
        startSlot(index);
        return;
    }
    // Nothing is left to start. If a slot is still rendering, its slotDone() leads back here;
    // otherwise the load ends without a fill.
    if (!pendingEarlier) finish();
}

// Claims the key, and for a serial configuration the whole bundle, then stores an unfinished
// result before anything can fail, so that slotDone() and finish() find it. Three checks can end
// the slot without a renderer. Each records an exit status and an error and leaves through
// slotDone(), which frees the key and moves on to the next slot.
void GADRenderingBundle::startSlot(size_t index) {
    const platform::Value::Dictionary& configuration = configurations_[index];
    renderOperationsInProgress_.insert(parallelKey(index));
    if (GADConfigurationBool(configuration, "render_serially")) renderingSerially_ = true;
    auto result = std::make_shared<GADAdRenderResult>();
    renderResultArray_.setRenderResult(result, index);
    auto statistics = GADAdConfigurationRenderStatistics::make(configuration, requestContext(*transaction_));
    result->renderStatistics = statistics;
    statistics->startTiming();
    result->fillURLStrings = GADConfigurationStrings(configuration, "fill_urls");

    // An error the server wrote into the configuration ends with the status Error; the two local
    // checks below end with NoAds.
    if (std::optional<platform::Error> renderError = GADRenderErrorFromDictionary(configuration)) {
        statistics->endTimingWithExitStatus(GADRenderExitStatusError, renderError);
        result->errors = GADErrors{*renderError};
        return slotDone(index);
    }
    const double timeout = GADRenderTimeoutFromDictionary(configuration);
    // Written as a negation so that NaN is refused along with 0 and negative values. A missing
    // "render_timeout_ms" reads as 0 and ends here too.
    if (!(timeout > 0)) {
        const std::string message = GADStringWithFormat("Invalid render timeout: %f", timeout);
        GADLogErrorEventWithFormat(requestContext(*transaction_), "%@", message);
        platform::Error error = GADErrorWithCode(GADErrorTimeout, message);
        statistics->endTimingWithExitStatus(GADRenderExitStatusNoAds, error);
        result->errors = GADErrors{error};
        return slotDone(index);
    }
    std::optional<std::string> rendererClass = GADRendererClassForAdConfiguration(configuration);
    if (!rendererClass) {
        platform::Error error = GADErrorWithCode(GADErrorInternalError, "Failed to create renderer.");
        statistics->endTimingWithExitStatus(GADRenderExitStatusNoAds, error);
        result->errors = GADErrors{error};
        return slotDone(index);
    }
    // Set only once a class is known, so finish() lists under "renderers" just the slots that got
    // this far.
    result->rendererClassString = *rendererClass;
    statistics->context()->setUserInfoObject(platform::Value(*rendererClass), "renderers");
    // The renderer is created and run off lockQueue_, so a slow one does not hold up the other
    // slots. Its answer hops back to lockQueue_, because applyRenderResult() changes state that
    // the scheduling reads.
    platform::DispatchQueue::global()->async(
        [self = shared_from_this(), index, rendererClass = *rendererClass, configuration] {
            GADStartRenderOperation(rendererClass, self->transaction_, configuration,
                                    [self, index](std::shared_ptr<GADAdRenderResult> rendered) {
                                        self->lockQueue_->async(
                                            [self, index, rendered] { self->applyRenderResult(index, rendered); });
                                    });
        });
    // There may be room for more. With a limit of 3 and three configurations that are not serial
    // and have different keys, the first renderNext() starts all three through this call before it
    // returns.
    renderNext();
}

// The answer is copied into the slot's own result instead of replacing it, because that result
// already holds the statistics, the renderer class and the fill URLs, which finish() needs.
void GADRenderingBundle::applyRenderResult(size_t index, const std::shared_ptr<GADAdRenderResult>& rendered) {
    std::shared_ptr<GADAdRenderResult> result = renderResultArray_.renderResultAtIndex(index);
    if (!result) return;
    result->ads = rendered->ads;
    result->errors = rendered->errors;
    result->metadata = rendered->metadata;
    const auto& statistics = result->renderStatistics;
    statistics->endTimingWithExitStatus(rendered->exitStatus(), rendered->firstError());
    if (result->metadata.adNetworkClassName && !result->metadata.adNetworkClassName->empty()) {
        statistics->updateAdNetworkClassName(*result->metadata.adNetworkClassName);
    }
    if (result->ads) {
        for (const auto& ad : *result->ads) {
            std::shared_ptr<GADEventContext> context = GADEventContextForObject(ad);
            context->setUserInfoObject(platform::Value(statistics->allocationIdentifier()), "allocation_id");
            const std::string adapterVersion = statistics->adapterVersion();
            if (!adapterVersion.empty()) context->setUserInfoObject(platform::Value(adapterVersion), "adapter_version");
        }
    }
    // The load can be decided while this renderer still runs, for example when slot 0 fills before
    // slot 1 answers. Such an answer changes nothing in the outcome; it is only pinged as late,
    // and the renderNext() that follows returns at once.
    if (finished_) statistics->pingLateLoadConversionURLs();
    slotDone(index);
}

// The result is marked and the key released before renderNext(), which would otherwise still see
// the slot as rendering and its place as taken. The serial flag can be cleared for whichever slot
// ends, since a serial slot has no company while it runs.
void GADRenderingBundle::slotDone(size_t index) {
    if (std::shared_ptr<GADAdRenderResult> result = renderResultArray_.renderResultAtIndex(index)) result->finished = true;
    renderingSerially_ = false;
    renderOperationsInProgress_.erase(parallelKey(index));
    renderNext();
}

// Decides the load: picks the winner, sends the pings, gathers the network list, chooses the
// errors and queues the completion. It must run on lockQueue_. The flag makes further calls do
// nothing, which matters because the completion handler is moved out at the end.
void GADRenderingBundle::finish() {
    if (finished_) return;
    finished_ = true;
    std::vector<std::string> rendererNames;
    GADResponseInfo::NetworkInfos networks;
    GADAdConfigurationRenderStatistics::List previousNetworks;
    std::optional<size_t> winnerIndex;
    const size_t count = renderResultArray_.count();
    // The bundle decides on a fill, so a fill wins over an earlier empty list of ads; only
    // without any fill does the first list, even an empty one, win.
    std::optional<size_t> fillIndex;
    for (size_t index = 0; index < count && !fillIndex; ++index) {
        std::shared_ptr<GADAdRenderResult> result = renderResultArray_.renderResultAtIndex(index);
        if (result && result->hasAds()) fillIndex = index;
    }

    // Runs in slot order, because previousNetworks has to hold the networks tried up to the slot
    // at hand. Slots that were not started have no result and are skipped.
    for (size_t index = 0; index < count; ++index) {
        std::shared_ptr<GADAdRenderResult> result = renderResultArray_.renderResultAtIndex(index);
        if (!result) continue;
        const auto& statistics = result->renderStatistics;
        if (!result->rendererClassString.empty()) rendererNames.push_back(result->rendererClassString);
        if (result->ads) {
            // With an error, an empty list and a fill in slots 0 to 2, fillIndex is 2, so slot 1
            // goes to the lost branch and slot 2 wins. Without that fill, slot 1 would win with
            // its empty list.
            if (!winnerIndex && (!fillIndex || *fillIndex == index)) {
                winnerIndex = index;
            } else {
                statistics->updateExitStatusToLoadedButLostIfNecessary();
            }
        }
        // Added before the ping below, so a failed slot is reported together with itself and those
        // before it.
        if (!statistics->allocationIdentifier().empty()) previousNetworks.push_back(statistics);
        // A follower of the winner is pinged below, once, with every network tried.
        const bool followsWinner = winnerIndex && index > *winnerIndex;
        if (result->errors && !followsWinner) statistics->pingNoFillConversionURLsWithPreviousAdNetworks(previousNetworks);
        // Covers the slots up to and including the winner; entries for those after it are added
        // further down. An override with entries replaces the slot's single entry by its own list,
        // and an empty one is ignored, so a slot that was tried still shows up.
        if (!winnerIndex || *winnerIndex == index) {
            const std::shared_ptr<const GADResponseInfo>& override = result->metadata.responseInfoOverride;
            if (override && !override->adNetworkInfoArray().empty()) {
                networks.insert(networks.end(), override->adNetworkInfoArray().begin(),
                                override->adNetworkInfoArray().end());
            } else {
                networks.push_back(statistics->networkResponseInfo());
            }
        }
    }

    const std::shared_ptr<GADEventContext> context = requestContext(*transaction_);
    context->setUserInfoObject(platform::Value(joined(rendererNames)), "renderers");

    std::shared_ptr<GADAdRenderResult> winner;
    if (!winnerIndex) {
        // No slot gave a list of ads, so each has run and the last one stands in, which lets its
        // errors and metadata be reported. Without configurations the winner stays null.
        if (count > 0) winner = renderResultArray_.renderResultAtIndex(count - 1);
    } else {
        winner = renderResultArray_.renderResultAtIndex(*winnerIndex);
        for (size_t index = *winnerIndex + 1; index < count; ++index) {
            // Response info for a slot after the winner comes from new statistics, so nothing of
            // its own render, which may still be running, gets into it. Its own statistics exist
            // only if it was started.
            auto fresh = GADAdConfigurationRenderStatistics::make(configurations_[index], context);
            networks.push_back(fresh->networkResponseInfo());
            std::shared_ptr<GADAdRenderResult> follower = renderResultArray_.renderResultAtIndex(index);
            const auto& statistics = follower ? follower->renderStatistics : nullptr;
            if (std::optional<platform::Error> renderError = GADRenderErrorFromDictionary(configurations_[index])) {
                if (statistics) statistics->endTimingWithExitStatus(GADRenderExitStatusError, renderError);
                fresh->endTimingWithExitStatus(GADRenderExitStatusError, renderError);
            }
            if (statistics) {
                statistics->endTimingWithExitStatus(GADRenderExitStatusRenderingWhenDecided, std::nullopt);
                statistics->pingNoFillConversionURLsWithPreviousAdNetworks(previousNetworks);
            }
        }
    }

    std::optional<std::vector<std::string>> urlStrings;
    GADErrors errors;
    // Tested again because the winner may be an empty list or the last failed slot; both belong in
    // the no-fill branch.
    if (winner && winner->hasAds()) {
        urlStrings = winner->fillURLStrings;
        errors = winner->errors.value_or(GADErrors{});
    } else {
        urlStrings = GADConfigurationStrings(common_, "nofill_urls");
        // No slot had an allocation identifier although there were configurations, so the last
        // slot's own errors are given, or a general one. Otherwise, and also with no
        // configurations at all, the response's public error or a plain no-fill is reported and
        // may count for throttling.
        if (previousNetworks.empty() && count > 0) {
            errors = winner && winner->errors && !winner->errors->empty()
                         ? *winner->errors
                         : GADErrors{GADErrorWithCode(GADErrorInternalError,
                                                      "Renderer cannot render ad or no renderer available.")};
        } else {
            errors = GADErrors{GADPublicErrorFromResponse(common_).value_or(GADErrorWithCode(GADErrorNoFill))};
            registerThrottledFailure(*transaction_, common_);
        }
    }

    // Seconds since the bundle was constructed, so the wait for lockQueue_ is included.
    const double elapsed = GADSecondsSinceBoot() - startTimeInterval_;
    if (auto filled = GADConversionURLsWithFillStatistics(urlStrings, previousNetworks, elapsed)) {
        for (const platform::URL& url : GADURLsFromStrings(*filled)) GADPingURLInBackground(url, context);
    }
    // Leaves lockQueue_ so that a slow completion does not delay the answers of renderers still
    // running. The closure owns all it needs and does not hold the bundle.
    platform::DispatchQueue::global()->async(
        [completion = std::move(internalCompletionHandler_), winner, networks = std::move(networks),
         errors = std::move(errors)] { completion(winner, networks, errors); });
}

// Returns at once and does the work on a global queue. The transaction must not be null, and the
// shared pointer keeps it alive until the completion has run.
void GADRenderServerTransaction(std::shared_ptr<const GADServerTransaction> transaction,
                                GADRenderCompletionHandler completionHandler) {
    platform::DispatchQueue::global()->async([transaction, completionHandler = std::move(completionHandler)] {
        auto respond = [transaction, completionHandler](std::shared_ptr<GADAdRenderResult> winner,
                                                        GADResponseInfo::NetworkInfos networks, GADErrors errors) {
            // Kept optional for the response info, so that no list and an empty list stay distinct
            // there; the completion handler gets an empty list for both.
            std::optional<GADAds> ads = winner ? winner->ads : std::nullopt;
            std::shared_ptr<GADResponseInfo> responseInfo = GADResponseInfoForLoad(
                *transaction, ads, winner ? winner->metadata : GADAdRenderingMetadata{},
                winner && winner->renderStatistics ? winner->renderStatistics->networkResponseInfo() : nullptr,
                std::move(networks));
            if (const auto& loaded = responseInfo->loadedAdNetworkResponseInfo()) {
                std::optional<std::string> className = loaded->adNetworkClassName();
                if (className && !className->empty()) {
                    requestContext(*transaction)->setUserInfoObject(platform::Value(*className), "ancn");
                }
            }
            // Has to come before the completion handler, because that call moves the errors and
            // the response info away.
            recordForInspector(*transaction, responseInfo, errors);
            completionHandler(ads.value_or(GADAds{}), std::move(errors), std::move(responseInfo));
        };
        // The returned pointer is dropped here; from then on the closure queued by start() owns
        // the bundle.
        GADRenderingBundle::make(transaction, std::move(respond))->start();
    });
}
