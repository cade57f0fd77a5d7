/*
 * Computes an ad request from a signal dictionary and reports it as a dictionary instead of
 * sending it. A run first waits for rules if none are cached, then a throttle check may fail it
 * after a delay. Otherwise a copy of the signals gains parent, inspector, "p_signals" and
 * "l_signals" entries, and the pattern-matching rules apply that copy to a request. The request
 * yields either encrypted parameters or a URL with its transport details, which reach the
 * completion directly or through the SDK Core's patch. Later steps read what earlier ones added,
 * so their order matters.
 */
#include "ads/request/client/GADClientSideRequestBuilding.h"

#include <memory>

#include "ads/core/dispatch/GADOperation.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/logging/GADEventLogger.h"
#include "ads/core/logging/GADStringWithFormat.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/core/util/GADSaturatingInteger.h"
#include "ads/render/util/GADPPSParameters.h"
#include "ads/request/client/GADAdRequest.h"
#include "ads/request/client/GADClientSideRequestServices.h"
#include "ads/request/client/GADCompactSignals.h"
#include "ads/request/client/GADNativeAdOptionsProtoEncoder.h"
#include "ads/request/client/GADQualitySignals.h"
#include "ads/request/client/GADQueryThrottler.h"
#include "ads/request/client/GADThirdPartyParamsProtoEncoder.h"
#include "platform/core/DispatchQueue.h"
#include "platform/util/Random.h"

using platform::Error;
using platform::URLQueryItem;
using platform::Value;

namespace {

std::string textAt(const Value::Dictionary& in, std::string_view key) {
    const auto found = in.find(key);
    return found != in.end() && found->second.isString() ? found->second.stringValue() : std::string();
}

void addEntries(Value::Dictionary& to, const Value::Dictionary& from) {
    for (const auto& [key, value] : from) to[key] = value;
}

std::set<std::string> stringSet(const Value::Array& array) {
    std::set<std::string> out;
    for (const Value& item : array) {
        if (item.isString()) out.insert(item.stringValue());
    }
    return out;
}

// Merges the inspector's extras for the slot into the signals' "extras".
void mergeInspectorExtras(Value::Dictionary& signals) {
    const std::string inspectorExtras = textAt(signals, "inspector_extras");
    const std::string slot = textAt(signals, "slotname");
    if (inspectorExtras.empty() || slot.empty()) return;
    const auto parsed = Value::fromJSON(inspectorExtras);
    if (!parsed || !parsed->isDictionary()) return;
    Value::Dictionary extras;
    if (const auto found = signals.find("extras"); found != signals.end() && found->second.isDictionary())
        extras = *found->second.asDictionary();
    // The global part goes in first and the slot's part second, so the slot's part is merged over
    // the global one. For slot "s1" the keys "global_extras" and "s1" are used, and parts for
    // other slots are ignored.
    for (const char* key : {"global_extras", slot.c_str()}) {
        const Value* part = parsed->find(key);
        if (part && part->isDictionary()) GADDictionaryDeepMerge(extras, *part->asDictionary());
    }
    signals["extras"] = Value(std::move(extras));
}

// The URL, body and content type of the assembled request: compressed, POST or GET.
void describeTransport(const platform::URLComponents& components, Value::Dictionary& output) {
    const auto& settings = GADSettings::sharedInstance();
    const std::string url = components.string().value_or("");
    const auto length = static_cast<int64_t>(Value(url).utf16Length());
    const int64_t compressionLength = settings->longLongForKey("request_compression_min_length");
    const int64_t postLength = settings->longLongForKey("get_m_l");
    // A negative limit turns its branch off, and compression is tested first. Lengths are in
    // UTF-16 units, and the two comparisons differ at the limit: with a compression limit of 2000,
    // a URL of 2000 units takes this branch, while with a "get_m_l" of 2000 it stays a GET and
    // 2001 units make it a POST.
    if (compressionLength >= 0 && length >= compressionLength) {
        const auto exceptions = stringSet(settings->arrayForKey("request_compression_exception_params"));
        std::vector<URLQueryItem> kept, body;
        // Items are moved in their percent-encoded form, so splitting the query does not encode it
        // a second time. Parameters named in the exception list stay in the URL; the others form
        // the body.
        for (const auto& item : components.percentEncodedQueryItems().value_or(std::vector<URLQueryItem>{})) {
            if (item.name.empty()) continue;
            (exceptions.contains(item.name) ? kept : body).push_back(item);
        }
        platform::URLComponents shortened = components;
        shortened.setPercentEncodedQueryItems(kept.empty() ? std::nullopt : std::optional(kept));
        platform::URLComponents bodyComponents;
        if (!body.empty()) bodyComponents.setPercentEncodedQueryItems(body);
        output["use_compression"] = Value(true);
        output["url"] = Value(shortened.string().value_or(""));
        output["post_body"] = Value(bodyComponents.query().value_or(""));
        output["content_type"] = Value("application/x-www-form-urlencoded");
    } else if (postLength >= 0 && length > postLength) {
        platform::URLComponents withoutQuery = components;
        withoutQuery.setPercentEncodedQuery(std::nullopt);
        const auto query = settings->boolForKey("csrb_enc_post") ? components.percentEncodedQuery() : components.query();
        output["post_body"] = Value(query.value_or(""));
        output["url"] = Value(withoutQuery.string().value_or(""));
        output["content_type"] = Value(settings->stringForKey("post_c_t"));
    } else {
        output["url"] = Value(url);
    }
}

// An error of the request does not stop the patch: it travels as the "error" entry beside the
// enriched signals. Without a patch service the run ends with a network error, even if the output
// was complete.
void patchOutput(const GADClientSideRequestServices& services, const Value::Dictionary& signals, Value::Dictionary output,
                 const std::optional<Error>& requestError, const GADClientSideRequestCompletion& completion) {
    output["signals"] = Value(signals);
    if (requestError) output["error"] = Value(requestError->localizedDescription());
    if (!services.patchOutput) return completion(std::nullopt, GADErrorWithCode(GADErrorNetworkError));
    services.patchOutput(output, [completion](std::optional<Value::Dictionary> patched, std::optional<Error> error) {
        completion(std::move(patched), std::move(error));
    });
}

void buildClientSideRequest(const Value::Dictionary& signals, bool addParameters, const GADClientSideRequestCompletion& completion) {
    const std::string slot = textAt(signals, "slotname");
    // Throttling is checked before the signals are processed. The failure is delivered only after
    // the delay, so a caller that retries on failure is slowed down as well.
    if (const double delay = GADQueryThrottler::sharedInstance().throttleDelayForAdUnitID(slot); delay > 0) {
        platform::DispatchQueue::global()->after(delay, [completion, slot] {
            completion(std::nullopt,
                       GADErrorWithCode(0, GADStringWithFormat("Too many recently failed requests for ad unit ID: '%@' You must "
                                                               "wait a few seconds before making another ad request.",
                                                               slot)));
        });
        return;
    }
    const auto services = GADClientSideRequestServicesInUse();
    const auto& settings = GADSettings::sharedInstance();

    Value::Dictionary working = signals;
    // Parents come first because the inspector merge looks up "slotname" and "extras", which may
    // come from them.
    GADMergeParentSignals(working);
    mergeInspectorExtras(working);
    // The local signals are computed from a dictionary that already holds "p_signals", and the
    // rules below see both maps. Without the service "p_signals" is still present, as an empty
    // map.
    working["p_signals"] =
        Value(services.applyPreprocessingRules ? services.applyPreprocessingRules(working) : Value::Dictionary{});
    working["l_signals"] = Value(GADClientSideLocalSignals(working));

    GADAdRequest request;
    if (services.applyPatternMatchingRules) services.applyPatternMatchingRules(request, working);
    const int64_t background = settings->longLongForKey("csrb_bg");
    // A value of 2 asks for the patch in every run, 1 only when an SDK Core page is already
    // loaded, and other values never do.
    const bool patch = background == 2 || (background == 1 && services.hasSDKCoreContext && services.hasSDKCoreContext());
    // A rule's error ends the run here unless the output is to be patched, in which case it is
    // carried on to `patchOutput`.
    if (request.error() && !patch) return completion(std::nullopt, request.error());

    if (const auto extras = working.find("extras"); extras != working.end() && extras->second.isDictionary()) {
        const std::string testURI = textAt(*extras->second.asDictionary(), "_testRequestUri");
        if (!testURI.empty()) request.setDebugBaseURLString(testURI);
    }

    Value::Dictionary output;
    // A true "scar" number asks for the encrypted parameters in place of a URL: no transport or
    // cookie entries are written, and "signal_dictionary" is an empty map.
    if (const Value* scar = [&]() -> const Value* {
            const auto found = working.find("scar");
            return found == working.end() ? nullptr : &found->second;
        }();
        scar && scar->isNumber() && scar->boolValue()) {
        if (auto params = request.encryptedParameters()) output["params"] = Value(std::move(*params));
        output["signal_dictionary"] = Value(Value::Dictionary{});
    } else {
        // A request with no URL continues with empty components, which fail the host and scheme
        // test. The error is only recorded here, so a patched run still passes its output on.
        const auto components = request.URLComponents().value_or(platform::URLComponents{});
        if (!components.host() || components.host()->empty() || !components.scheme() || components.scheme()->empty())
            request.setError(GADErrorWithCode(0, "Cannot determine request type. Is your ad unit ID correct?"));
        describeTransport(components, output);
        output["cookies_include"] = Value(request.allowCookies());
    }
    if (const auto found = working.find("request_id"); found != working.end()) output["request_id"] = found->second;
    // A patched run includes the parameters even when the caller did not ask for them.
    if (addParameters || patch) {
        if (auto parameters = request.parameters(); parameters && !parameters->empty()) output["c_params"] = Value(std::move(*parameters));
    }
    if (patch) return patchOutput(services, working, std::move(output), request.error(), completion);
    if (request.error()) return completion(std::nullopt, request.error());
    completion(std::move(output), std::nullopt);
}

}  // namespace

void GADMergeParentSignals(Value::Dictionary& signals) {
    const auto parent = signals.find("parent_signals");
    if (parent == signals.end() || !parent->second.isDictionary()) return;
    // Copied because the loop inserts into the dictionary that owns these entries.
    const Value::Dictionary entries = *parent->second.asDictionary();
    // An existing key is left alone, so the signals' own value wins over the parent's.
    for (const auto& [key, value] : entries) signals.try_emplace(key, value);
}

// The groups are added in order, and a later one replaces equal keys of an earlier one. Encoder
// results that are absent or empty leave no entry.
Value::Dictionary GADClientSideLocalSignals(const Value::Dictionary& signals) {
    Value::Dictionary local;
    if (auto text = GADThirdPartyParamsProtoEncoder().encodeSignals(signals); text && !text->empty()) local["a3p"] = Value(*text);
    if (auto text = GADNativeAdOptionsProtoEncoder().encodeSignals(signals); text && !text->empty()) local["nao"] = Value(*text);
    addEntries(local, GADCompactNetworkSignals(signals));
    addEntries(local, GADCompactScreenSignals(signals));
    if (const auto services = GADClientSideRequestServicesInUse(); services.adSlotSizeParameters)
        addEntries(local, services.adSlotSizeParameters(signals));
    addEntries(local, GADQualitySignalsDictionary(signals));
    addEntries(local, GADPPSParametersFromAdConfiguration(signals));
    return local;
}

void GADRunClientSideRequestBuilding(Value::Dictionary signals, bool addParameters, GADClientSideRequestCompletion completion) {
    // Shared by both closures below, so the collection outlives this function while the operation
    // waits.
    auto observers = std::make_shared<GADObserverCollection>();
    const bool haveRules = [] {
        const auto services = GADClientSideRequestServicesInUse();
        return services.hasPatternMatchingRules && services.hasPatternMatchingRules();
    }();
    auto work = [observers, haveRules](GADOperation::Finish finish) {
        // With rules already cached the operation finishes at once; otherwise a settings update
        // ends the wait.
        if (haveRules) return finish({}, std::nullopt);
        observers->addObserverForName(kGADSettingsUpdateDidNotification, GADObserverCollection::allObjects(), nullptr,
                                      [finish](const GADNotification&) { finish({}, std::nullopt); });
    };
    auto done = [observers, signals = std::move(signals), addParameters, completion = std::move(completion)](
                    std::any, std::optional<Error> error) mutable {
        observers.reset();
        if (error) return completion(std::nullopt, std::move(error));
        buildClientSideRequest(signals, addParameters, completion);
    };
    GADOperation::make("csrb_build", GADSettings::sharedInstance()->doubleForKey("csrb_to"),
                       std::move(work), std::move(done))
        ->start();
}

bool GADShouldSampleCSRBLog() {
    if (!GADEventLogger::sharedInstance()->enabled()) return false;
    // A setting of 0.05 becomes 50, and a draw from 0 to 999 is below it in 50 of 1000 cases. At 0
    // no draw passes, and at 1 all do.
    const auto share = GADSaturatingInteger(GADSettings::sharedInstance()->doubleForKey("csrb_l_r") * 1000);
    return static_cast<int64_t>(platform::randomUniform(1000)) < share;
}

void GADAttachClientSideRequestBuildingOutput(Value::Dictionary arguments,
                                              std::function<void(Value::Dictionary arguments)> continuation) {
    // Outside the sample the continuation runs before this function returns, with the arguments
    // unchanged.
    if (!GADShouldSampleCSRBLog()) return continuation(std::move(arguments));
    // The run consumes the arguments, so a copy is kept to receive its output.
    auto shared = std::make_shared<Value::Dictionary>(arguments);
    GADRunClientSideRequestBuilding(std::move(arguments), true,
                                    [shared, continuation = std::move(continuation)](auto output, auto error) {
                                        Value::Dictionary attached = output.value_or(Value::Dictionary{});
                                        if (error) attached["error"] = Value(error->localizedDescription());
                                        (*shared)["csrb_output"] = Value(std::move(attached));
                                        continuation(std::move(*shared));
                                    });
}
