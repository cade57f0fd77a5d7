/*
 * Carries one ad request from targeting to a URL request in separately called steps: choosing
 * adapters as signal sources, collecting signals, then obtaining the ad references. The signals
 * have to be in place before the references are built through the SDK Core page, because that step
 * reads the stored copy. Results are kept in fields guarded by one lock, and getters return
 * copies. Callbacks capture a shared pointer to the request, so it stays alive until they finish,
 * and notifications mark the stages along the way.
 */
#include "ads/request/load/GADServerRequest.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/js/GADJSContextController.h"
#include "ads/core/js/GADSDKCoreContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/mediation/bidding/GADFailingRTBAdapterSignalSource.h"
#include "ads/mediation/bidding/GADRTBAdapterSettings.h"
#include "ads/mediation/bidding/GADRTBAdapterSignalSource.h"
#include "ads/mediation/protocols/GADRTBAdapter.h"
#include "ads/mediation/registry/GADAdapterInstances.h"
#include "ads/request/client/GADClientSideRequestBuilding.h"
#include "ads/request/load/GADAdReferences.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/signals/GADAdapterVersionSignalSource.h"
#include "ads/request/signals/GADSignals.h"
#include "ads/request/wiring/GADRequestServices.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"

namespace {

// The comma depends on the text so far, not on the position: {a, b} gives "a,b", while {"", b}
// gives "b" with no leading comma.
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) text += (text.empty() ? "" : ",") + item;
    return text;
}

}  // namespace

void GADCSRBErrorsFromResponse(const platform::Value::Dictionary& adDictionary, const std::shared_ptr<GADEventContext>& context) {
    auto errors = adDictionary.find("csrb_errors");
    // A missing key or a value that is not an array logs nothing, and entries that are not strings
    // are skipped one by one.
    if (errors == adDictionary.end() || !errors->second.isArray()) return;
    for (const auto& error : *errors->second.asArray()) {
        // The message is passed as an argument and not as the format, so a percent sign in it is
        // not read as a placeholder.
        if (error.isString()) GADLogErrorEventWithFormat(context, "%@", *error.asString());
    }
}

std::shared_ptr<GADServerRequest> GADServerRequest::make(std::shared_ptr<GADTargeting> targeting) {
    // The request services are installed before the object exists, so they are in place for
    // whatever the new request calls.
    GADInstallRequestServices();
    return std::shared_ptr<GADServerRequest>(new GADServerRequest(std::move(targeting)));
}

GADServerRequest::GADServerRequest(std::shared_ptr<GADTargeting> targeting)
    : context_(GADEventContext::make(GADEventContext::rootContext(), "ad_request")), targeting_(std::move(targeting)) {
    // The ad types are recorded once, here; without targeting or ad types the event context gets
    // no "ad_types" entry.
    if (targeting_ && targeting_->adTypes()) {
        context_->setUserInfoObject(joined(std::vector<std::string>(targeting_->adTypes()->begin(),
                                                                    targeting_->adTypes()->end())),
                                    "ad_types");
    }
}

std::string GADServerRequest::requestID() const {
    std::lock_guard lock(lock_);
    return requestID_;
}

platform::Value::Dictionary GADServerRequest::signals() const {
    // The copy is made under the lock, so the caller can go on using it while another thread
    // replaces the signals.
    std::lock_guard lock(lock_);
    return signals_;
}

std::string GADServerRequest::requestOrigin() const {
    return targeting_ ? targeting_->requestOrigin().value_or("") : std::string();
}

std::optional<platform::URLRequest> GADServerRequest::URLRequest() const {
    std::lock_guard lock(lock_);
    return URLRequest_;
}

std::optional<platform::URL> GADServerRequest::baseURL() const {
    std::lock_guard lock(lock_);
    return baseURL_;
}

std::optional<std::string> GADServerRequest::postBodyString() const {
    std::lock_guard lock(lock_);
    return postBodyString_;
}

std::optional<GADAdInfo> GADServerRequest::adInfo() const {
    std::lock_guard lock(lock_);
    return adInfo_;
}

void GADServerRequest::setAdInfo(std::optional<GADAdInfo> adInfo) {
    std::lock_guard lock(lock_);
    adInfo_ = std::move(adInfo);
}

void GADServerRequest::post(const char* name) {
    // The request itself is the notification's object, which lets an observer tell concurrent
    // requests apart.
    GADPostNotification(name, std::static_pointer_cast<platform::Object>(shared_from_this()));
}

namespace {

std::vector<std::string> adTypesOf(const std::shared_ptr<GADTargeting>& targeting) {
    if (!targeting || !targeting->adTypes()) return {};
    return std::vector<std::string>(targeting->adTypes()->begin(), targeting->adTypes()->end());
}

// A value that is not a dictionary and a missing key both read as false, so adapter options are
// off unless the settings turn them on.
bool boolAt(const platform::Value& dictionary, const char* key) {
    const platform::Value* value = dictionary.isDictionary() ? dictionary.find(key) : nullptr;
    return value && value->boolValue();
}

}  // namespace

// Turns the adapter settings into signal sources on the targeting. Each entry passes the same
// gates in order: known to raise exceptions, unusable class, failed instantiation. Only an adapter
// that passes them all gets a working source.
void GADServerRequest::updateAdapters() {
    // Missing ad types are logged but do not stop the work; only missing targeting does.
    if (!targeting_ || !targeting_->adTypes() || targeting_->adTypes()->empty()) {
        GADLogErrorEventWithFormat(context_, "All ad requests must be for at least one ad type. Ad unit ID: %@",
                                   targeting_ ? targeting_->adUnitID().value_or("") : std::string());
    }
    if (!targeting_) return;
    platform::Value::Dictionary settings;
    insertAdapterSettingsIntoDictionary(settings, targeting_->adUnitID());
    const auto& appSettings = GADSettings::sharedInstance();
    const bool reportUnusableClasses = appSettings->boolForKey("enable_adapter_fails_to_instantiate_errors");
    const bool keepRenderingAdapters = appSettings->boolForKey("cld_cache_adapters");
    const platform::ClassRegistry& registry = platform::ClassRegistry::shared();
    std::map<std::string, std::shared_ptr<GADMediationAdapter>> kept;
    for (const auto& [name, entry] : settings) {
        // This check comes before the class is looked up or instantiated, so an adapter known to
        // raise is never created here.
        if (GADAdapterVersionSignalSource::sharedInstance()->doesAdapterClassRaiseExceptions(name)) {
            GADLogErrorEventWithFormat(context_, "Adapter class raises exceptions. Excluding from signal collection. Adapter: %@",
                                       name);
            continue;
        }
        const bool collectSignals = boolAt(entry, "collect_secure_signals");
        std::optional<GADFailingRTBAdapterReason> failure;
        // Protocol conformance matters only when signals are to be collected. An existing class
        // that is not a bidding adapter fails with NotABiddingAdapter if "collect_secure_signals"
        // is true, but goes on to be instantiated if it is false.
        if (!registry.classExists(name)) {
            failure = GADFailingRTBAdapterReason::ClassMissing;
        } else if (collectSignals && !registry.conformsToProtocol(name, kGADRTBAdapterProtocol)) {
            failure = GADFailingRTBAdapterReason::NotABiddingAdapter;
        }
        if (failure) {
            // The adapter is skipped either way; the setting only decides whether a failing source
            // takes its place on the targeting.
            if (reportUnusableClasses) targeting_->setSignalSource(name, GADFailingRTBAdapterSignalSource::make(name, *failure));
            continue;
        }
        auto adapter = GADCreateAdapterInstance<GADMediationAdapter>(name);
        if (!adapter) continue;
        // An adapter is kept for rendering only when both the application setting and its own
        // entry ask for it. Otherwise this request holds it no further than through its signal
        // source.
        if (keepRenderingAdapters && boolAt(entry, "enable_rendering")) kept[name] = adapter;
        targeting_->setSignalSource(name, GADRTBAdapterSignalSource::make(adapter, name, targeting_, collectSignals));
    }
    // The lock is taken only for the merge, so adapters are created without holding it. Names
    // already present are replaced and other entries stay.
    std::lock_guard<std::mutex> lock(lock_);
    for (auto& [name, adapter] : kept) RTBAdapters_[name] = adapter;
}

void GADServerRequest::insertAdapterSettingsIntoDictionary(platform::Value::Dictionary& settings,
                                                           const std::optional<std::string>& adUnitID) const {
    GADInsertAdapterSettingsIntoDictionary(settings, adUnitID, adTypesOf(targeting_));
}

void GADServerRequest::insertSignalAdapterBundlesIntoDictionary(platform::Value::Dictionary& settings) const {
    GADInsertSignalAdapterBundlesIntoDictionary(settings, targeting_ ? targeting_->adUnitID() : std::nullopt,
                                                adTypesOf(targeting_));
}

std::map<std::string, std::shared_ptr<GADMediationAdapter>> GADServerRequest::RTBAdapters() const {
    std::lock_guard<std::mutex> lock(lock_);
    // The returned map shares ownership of the adapters, so they outlive a later
    // clearRTBAdapters() for as long as the caller keeps it.
    return RTBAdapters_;
}

void GADServerRequest::clearRTBAdapters() {
    std::lock_guard<std::mutex> lock(lock_);
    RTBAdapters_.clear();
}

void GADServerRequest::updateSignalsWithCompletionHandler(Completion completion) {
    post(kGADServerRequestSignalsUpdateWill);
    // A query dictionary in the ad info replaces signal collection altogether, and completion then
    // runs before this method returns. In the other case it runs from the signal callback.
    if (auto info = adInfo(); info && info->queryDictionary) {
        setSignals(*info->queryDictionary);
        completion();
        return;
    }
    auto self = std::static_pointer_cast<GADServerRequest>(shared_from_this());
    GADSignals::sharedInstance()->createSignalDictionaryWithTargeting(
        targeting_, [self, completion = std::move(completion)](platform::Value::Dictionary signals) {
            // The signals are stored before the notification and the completion, so both can
            // already read them through signals().
            self->setSignals(std::move(signals));
            self->post(kGADServerRequestSignalsUpdateDid);
            completion();
        });
}

void GADServerRequest::setSignals(platform::Value::Dictionary signals) {
    // The number is read before the dictionary is moved away below. If none is found, an earlier
    // "seq_num" in the event context stays as it was.
    if (auto sequenceNumber = GADSequenceNumberFromSignals(signals)) {
        context_->setUserInfoObject(sequenceNumber->stringValue(), "seq_num");
    }
    std::lock_guard lock(lock_);
    signals_ = std::move(signals);
}

// Takes one of three routes: a fetch URL in the ad info becomes the request directly, ad info
// without one succeeds with nothing built, and no ad info at all builds the references through the
// SDK Core page. The first two complete before this method returns.
void GADServerRequest::updateAdReferencesWithCompletionHandler(ErrorCompletion completion) {
    const auto info = adInfo();
    if (info && info->fetchURLString && !info->fetchURLString->empty()) {
        auto request = GADFetchURLRequest(*info->fetchURLString);
        if (!request) {
            completion(request.error());
            return;
        }
        {
            // The inner scope releases the lock before completion runs, so the completion can call
            // the getters. This route sets the URL request alone and leaves the base URL, post
            // body and request ID as they were.
            std::lock_guard lock(lock_);
            URLRequest_ = std::move(request.value());
        }
        completion(std::nullopt);
        return;
    }
    if (info) {
        completion(std::nullopt);
        return;
    }
    post(kGADServerRequestSDKCoreLoadWill);
    auto self = std::static_pointer_cast<GADServerRequest>(shared_from_this());
    GADJSContextController::sharedInstance()->asyncSDKCoreContext(
        [self, completion = std::move(completion)](std::shared_ptr<GADSDKCoreContext> page,
                                                   std::optional<platform::Error> error) {
            if (error) {
                completion(error);
                return;
            }
            // The callback can bring neither an error nor a page; an error is made here so that
            // completion does not report success without references.
            if (!page) {
                completion(GADInternalErrorWithCode(5, "SDKCoreContext must have loaded for ad URL building."));
                return;
            }
            self->post(kGADServerRequestSDKCoreLoadDid);
            self->updateAdReferencesAfterSDKCoreLoad(std::move(page), completion);
        });
}

void GADServerRequest::updateAdReferencesAfterSDKCoreLoad(std::shared_ptr<GADSDKCoreContext> page,
                                                          ErrorCompletion completion) {
    post(kGADServerRequestURLBuildWill);
    auto self = std::static_pointer_cast<GADServerRequest>(shared_from_this());
    // signals() hands over a copy taken now, so signals set later do not affect this build. The
    // page is captured all the way through because setAdReferences needs its message source after
    // a timeout.
    GADAttachClientSideRequestBuildingOutput(signals(), [self, page, completion = std::move(completion)](
                                                            platform::Value::Dictionary arguments) {
        page->adDictionaryFromSignals(arguments, [self, page, completion](
                                                     std::optional<platform::Value::Dictionary> adDictionary,
                                                     std::optional<platform::Error> error) {
            // Parsing and completion move to a global queue and do not hold up the page's
            // callback. Completion therefore runs on another thread than in the early exits of
            // updateAdReferencesWithCompletionHandler.
            platform::DispatchQueue::global()->async([self, page, adDictionary = std::move(adDictionary),
                                                      error = std::move(error), completion] {
                self->setAdReferences(page, adDictionary, error, completion);
            });
        });
    });
}

void GADServerRequest::setAdReferences(const std::shared_ptr<GADSDKCoreContext>& page,
                                       const std::optional<platform::Value::Dictionary>& adDictionary,
                                       const std::optional<platform::Error>& error,
                                       const ErrorCompletion& completion) {
    const auto& controller = GADJSContextController::sharedInstance();
    // A timeout is reported to the controller together with the page's message source. Every other
    // outcome, including other errors, counts as a completed build, since the page did answer.
    if (error && GADIsAdDictionaryTimeout(*error)) {
        controller->buildAdURLDidTimeOut(page->messageSource());
        completion(GADAdDictionaryCallError(*error));
        return;
    }
    controller->buildAdURLDidComplete();
    if (error) {
        completion(GADAdDictionaryCallError(*error));
        return;
    }
    // An answer without a dictionary is handled as an empty one, so the steps below need no
    // separate case.
    const platform::Value::Dictionary answer = adDictionary.value_or(platform::Value::Dictionary{});
    GADCSRBErrorsFromResponse(answer, context_);
    auto references = GADAdReferencesFromAdDictionary(answer);
    // The event context has to get the request ID before it is moved into the field below.
    context_->setUserInfoObject(references.requestID, "request_id");
    {
        // All four fields change under one lock, but each getter locks by itself, so two getter
        // calls can fall on either side of this update.
        std::lock_guard lock(lock_);
        URLRequest_ = std::move(references.URLRequest);
        baseURL_ = std::move(references.baseURL);
        postBodyString_ = std::move(references.postBodyString);
        requestID_ = std::move(references.requestID);
    }
    // Completion runs after the lock is released and the fields are set. The notification follows
    // it, and only on success, so an observer sees it after the completion has returned.
    completion(std::nullopt);
    post(kGADServerRequestURLBuildDid);
}

// Searches from the innermost signals outwards, and the first level with a number wins. If the top
// level has none but its "parent_signals" holds quality_signals.app.seq_num = 7, the loop moves up
// once and returns 7.
std::optional<platform::Value> GADSequenceNumberFromSignals(const platform::Value::Dictionary& signals) {
    const platform::Value::Dictionary* level = &signals;
    while (level) {
        const platform::Value* value = nullptr;
        if (auto quality = level->find("quality_signals"); quality != level->end()) {
            if (const auto* app = quality->second.find("app")) value = app->find("seq_num");
        }
        // An explicit null counts as missing, so the search goes on to the parent.
        if (value && !value->isNull()) return *value;
        auto parent = level->find("parent_signals");
        // The pointer refers into the caller's dictionary, so nothing is copied while climbing. A
        // level without "parent_signals" ends the loop, and the result is none.
        level = parent != level->end() ? parent->second.asDictionary() : nullptr;
    }
    return std::nullopt;
}
