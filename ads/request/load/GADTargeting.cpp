/*
 * Turns a publisher's request, or an ad string, into the state of one ad load and later writes
 * that state as keys into the signal dictionary. The factories fill the fields once; the two
 * longer ones build on the basic one and then override parts of its result. During signal
 * collection, signalSources() offers the targeting beside the attached sources,
 * getSignalUpdateQueue() hands out a block that answers the same object, and
 * addSignalEntriesToMutableDictionary() does the writing. That last step also reads shared
 * configuration, settings and storage at the moment it runs. Apart from the atomic wait time the
 * fields have no lock, so setters must be finished before collection starts.
 */
#include "ads/request/load/GADTargeting.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/settings/GADSettingsDefaultValues.h"
#include "ads/core/settings/GADSettingsReaders.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/core/util/GADJSON.h"
#include "ads/measure/verification/GADAdVerification.h"
#include "ads/request/adunit/GADAdUnitIDSettings.h"
#include "ads/request/load/GADAdLoaderOptions.h"
#include "ads/request/load/GADExtras.h"
#include "ads/request/load/GADRequestConfiguration.h"
#include "ads/request/query/GADQueryInfoCollection.h"
#include "ads/request/signals/GADRequestStatisticsSignals.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/util/Trimming.h"

using platform::Value;

namespace {


// Keeps the order of the strings; an empty list gives an empty array value, not none.
Value stringsValue(const GADRequest::Strings& strings) {
    Value::Array array;
    array.reserve(strings.size());
    for (const std::string& string : strings) array.emplace_back(string);
    return Value(std::move(array));
}

// Keeps "not given" apart from "given but empty": none stays none, while an empty list becomes an
// empty array.
std::optional<Value> optionalStrings(const std::optional<GADRequest::Strings>& strings) {
    if (!strings) return std::nullopt;
    return stringsValue(*strings);
}

std::optional<Value> optionalString(const std::optional<std::string>& string) {
    if (!string) return std::nullopt;
    return Value(*string);
}

// Entries win over keys already present. The merge is one level deep: a nested dictionary under
// the same key is replaced whole, not combined.
void mergeTopLevel(Value::Dictionary& dictionary, const Value::Dictionary& entries) {
    for (const auto& [key, value] : entries) dictionary[key] = value;
}

// Puts the separator only between elements: 12 and 34 with "," give "12,34", a single value gets
// none, and an empty array gives "", which the caller tests to leave its key out.
std::string joined(const Value::Array& values, const char* separator) {
    std::string text;
    for (size_t index = 0; index < values.size(); ++index) {
        if (index > 0) text += separator;
        text += values[index].stringValue();
    }
    return text;
}

}  // namespace

GADTargeting::GADTargeting() : rootViewControllerProvider_(GADRootViewControllerProvider::make()) {}

std::shared_ptr<GADTargeting> GADTargeting::make(const std::shared_ptr<const GADRequest>& request,
                                                 const std::optional<std::string>& adUnitID) {
    // The constructor is private, so std::make_shared cannot reach it. The object must still be
    // owned by a shared_ptr from the start, because signalSources() and getSignalUpdateQueue()
    // derive their pointers from that ownership.
    auto targeting = std::shared_ptr<GADTargeting>(new GADTargeting());
    targeting->copyRequest(request, adUnitID);
    return targeting;
}

std::shared_ptr<GADTargeting> GADTargeting::make(const std::shared_ptr<const GADRequest>& request,
                                                 const std::optional<std::string>& adUnitID,
                                                 const std::shared_ptr<platform::UIViewController>& rootViewController,
                                                 std::optional<std::set<std::string>> nativeAdTypes) {
    auto targeting = make(request, adUnitID);
    targeting->updateRootViewController(rootViewController);
    targeting->nativeAdTypes_ = std::move(nativeAdTypes);
    return targeting;
}

std::shared_ptr<GADTargeting> GADTargeting::make(const std::shared_ptr<const GADRequest>& request,
                                                 const std::optional<std::string>& adUnitID,
                                                 const std::shared_ptr<platform::UIViewController>& rootViewController,
                                                 const GADAdSize& adSize, const std::optional<std::string>& requestOrigin) {
    auto targeting = make(request, adUnitID);
    targeting->updateRootViewController(rootViewController);
    targeting->adSize_ = adSize;
    // Has to follow make(), since copyRequest() assigns the request's origin and would overwrite
    // this one. An absent or empty argument leaves the request's origin in place.
    if (requestOrigin && !requestOrigin->empty()) targeting->requestOrigin_ = requestOrigin;
    return targeting;
}

std::shared_ptr<GADTargeting> GADTargeting::makeWithAdResponseString(const std::string& adResponseString) {
    auto targeting = std::shared_ptr<GADTargeting>(new GADTargeting());
    // Stored before the lookup, so the targeting still carries the string when no info is found
    // for it; ad unit and ad types then stay none.
    targeting->adString_ = adResponseString;
    auto found = GADAdInfoInternalFromAdString(adResponseString);
    if (!found) return targeting;
    targeting->adInfo_ = GADAdInfo{found->adString, found->fetchURLString, found->queryDictionary};
    // A slot name that is missing or not a string leaves the ad unit none, and the signal then
    // omits all keys that depend on the ad unit.
    if (auto slot = found->queryDictionary.find("slotname");
        slot != found->queryDictionary.end() && slot->second.isString()) {
        targeting->adUnitID_ = *slot->second.asString();
    }
    // Elements that are not strings are dropped one by one: ["a", 3, "b"] gives "a" and "b". An
    // array without strings gives an empty list, while a missing or non-array entry leaves the
    // types none.
    if (auto types = found->queryDictionary.find("ad_types"); types != found->queryDictionary.end() && types->second.isArray()) {
        GADRequest::Strings adTypes;
        for (const Value& type : *types->second.asArray()) {
            if (type.isString()) adTypes.push_back(*type.asString());
        }
        targeting->adTypes_ = std::move(adTypes);
    }
    return targeting;
}

void GADTargeting::copyRequest(const std::shared_ptr<const GADRequest>& request,
                               const std::optional<std::string>& adUnitID) {
    // Set before the null check, so that a targeting made without a request still knows its ad
    // unit.
    adUnitID_ = adUnitID;
    if (!request) return;
    categoryExclusions_ = request->categoryExclusions();
    contentURLString_ = request->contentURL();
    neighboringContentURLStrings_ = request->neighboringContentURLStrings();
    customTargeting_ = request->customTargeting();
    keywords_ = request->keywords();
    networkExtrasMap_ = request->networkExtrasMap();
    publisherProvidedID_ = request->publisherProvidedID();
    requestAgent_ = request->requestAgent();
    adTypes_ = request->adTypes();
    requestOrigin_ = request->requestOrigin();
    adString_ = request->adString();
    adOptions_ = request->adOptions();
    // Held weakly: the targeting does not keep the window scene alive, and scene() answers null
    // once it is gone.
    scene_ = request->scene();
}

// The block captures the provider and the controller rather than this, so it stays valid even if
// the targeting is released before it runs. Until then it keeps both alive.
void GADTargeting::updateRootViewController(const std::shared_ptr<platform::UIViewController>& rootViewController) {
    GADRunOnMainThread([provider = rootViewControllerProvider_, rootViewController] {
        provider->updateViewController(rootViewController);
    });
}

// Works on a copy and adds the targeting there, because storing itself in signalSources_ would be
// an ownership cycle that never frees it. The insertion comes last, so it replaces a source
// attached under the same key. The cast is needed since a const method gets a pointer to const
// from shared_from_this(), while the map holds mutable sources. The returned map keeps the
// targeting alive as long as it exists.
GADTargeting::SignalSources GADTargeting::signalSources() const {
    SignalSources sources = signalSources_;
    sources[kGADTargetingSignalSourceKey] = std::const_pointer_cast<GADTargeting>(shared_from_this());
    return sources;
}

void GADTargeting::setSignalSource(const std::optional<std::string>& key,
                                   const std::shared_ptr<GADSignalSource>& source) {
    if (!key || !source) {
        GADLogErrorEventWithFormat(nullptr, "Must be non-nil.\nkey:%@\nsource:%@", key ? *key : std::string("(null)"),
                                   source ? std::string("<signal source>") : std::string("(null)"));
        return;
    }
    // A second source under the same key replaces the first.
    signalSources_[*key] = source;
}

std::shared_ptr<GADAdNetworkExtras> GADTargeting::networkExtrasForAdapterClass(
    const std::optional<std::string>& adapterClassName) const {
    // Stays empty, and so tests false below, both when no adapter name is given and when the
    // registry has no such class method. Both cases end in the log line and a null result.
    std::function<std::string()> extrasClass;
    if (adapterClassName) {
        extrasClass = platform::ClassRegistry::shared().classMethod<std::string()>(*adapterClassName, "networkExtrasClass");
    }
    if (!extrasClass) {
        GADLogger::sharedInstance().logFeature(
            "", "default", "<Zivire> Adapter class %@ does not respond to %@. Unable to retrieve network extras.",
            adapterClassName.value_or("Nil"), std::string("networkExtrasClass"));
        return nullptr;
    }
    return networkExtrasForClass(extrasClass());
}

std::shared_ptr<GADAdNetworkExtras> GADTargeting::networkExtrasForClass(const std::optional<std::string>& className) const {
    if (!className) return nullptr;
    auto found = networkExtrasMap_.find(*className);
    return found == networkExtrasMap_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<GADAdNetworkExtras>> GADTargeting::allThirdPartyExtras() const {
    std::vector<std::shared_ptr<GADAdNetworkExtras>> extras;
    for (const auto& [name, object] : networkExtrasMap_) {
        // The test is on the object's type, not on its key in the map, so classes derived from
        // GADExtras are left out too.
        if (!std::dynamic_pointer_cast<GADExtras>(object)) extras.push_back(object);
    }
    return extras;
}

bool GADTargeting::getSignalUpdateQueue(std::shared_ptr<platform::DispatchQueue>& queue,
                                        GADSignalCreationBlock& signalCreationBlock) {
    queue = platform::DispatchQueue::global(platform::QoS::Default);
    // The block holds the targeting weakly, so a collector that keeps the block does not prolong
    // the targeting's life. If the targeting is gone by the time the block runs, the block answers
    // a null signal.
    std::weak_ptr<const GADTargeting> weakSelf = weak_from_this();
    signalCreationBlock = [weakSelf]() -> std::shared_ptr<const GADSignal> { return weakSelf.lock(); };
    return true;
}

void GADTargeting::addSignalEntriesToMutableDictionary(Value::Dictionary& dictionary) const {
    const auto& configuration = GADRequestConfiguration::sharedInstance();
    const auto& application = GADApplication::sharedInstance();
    const auto& settings = GADSettings::sharedInstance();
    auto set = [&dictionary](const char* key, const std::optional<Value>& value) {
        GADDictionarySetObject(&dictionary, std::string(key), value);
    };

    // Read once into a local, so the value tested is the value written even if another thread sets
    // it meanwhile. Zero means no wait and omits the key; 1500 is written as the text "1500".
    int64_t cldWaitTime = CLDWaitTime();
    if (cldWaitTime != 0) set("_cldwt", Value(std::to_string(cldWaitTime)));
    set("is_nonagon", Value(true));
    if (isSCARv2API_) set("is_scar_v2", Value(true));
    set("ad_types", optionalStrings(adTypes_));
    set("js", Value(kGADSDKRequestIdentifier));
    // Trimmed before the emptiness test, so a URL of nothing but whitespace leaves the key out.
    if (contentURLString_) {
        std::string url = platform::stringByTrimmingWhitespaceAndNewlines(*contentURLString_);
        if (!url.empty()) set("url", Value(url));
    }
    set("kw", optionalStrings(keywords_));
    set("request_agent", optionalString(requestAgent_));
    set("request_origin", optionalString(requestOrigin_));
    set("max_ad_content_rating", optionalString(configuration->maxAdContentRating()));
    // Goes out as text, unlike the child-directed tag further down, which is written as its own
    // value.
    if (auto tag = configuration->tagForUnderAgeOfConsent()) set("tag_for_under_age_of_consent", Value(Value(*tag).stringValue()));
    set("neighboring_content_urls", optionalStrings(neighboringContentURLStrings_));
    // Null options are skipped. Parameters land directly among the request keys, so an option can
    // replace a key written above, and a later option replaces an earlier one's.
    if (adOptions_) {
        for (const auto& option : *adOptions_) {
            if (!option) continue;
            if (auto parameters = option->requestParameters()) mergeTopLevel(dictionary, *parameters);
        }
    }
    // Merged after the options, so these parameters win where both name the same key.
    if (adOptionParameters_ && !adOptionParameters_->empty()) mergeTopLevel(dictionary, *adOptionParameters_);
    bool hasCustomTargeting = customTargeting_ && !customTargeting_->empty();
    bool hasExclusions = categoryExclusions_ && !categoryExclusions_->empty();
    // Either part alone is enough to send the dictionary. Targeting a=1 with the exclusion x gives
    // {"a": "1", "excl_cat": ["x"]}; with both parts absent or empty the key is not written.
    if (hasCustomTargeting || hasExclusions) {
        Value::Dictionary customTargeting;
        if (customTargeting_) {
            Value::Dictionary entries;
            for (const auto& [key, value] : *customTargeting_) entries[key] = Value(value);
            GADDictionaryDeepMerge(customTargeting, entries);
        }
        // Written after the publisher's pairs, so the exclusions replace a custom targeting pair
        // that happens to use the same key.
        if (hasExclusions) customTargeting["excl_cat"] = stringsValue(*categoryExclusions_);
        set("custom_targeting", Value(std::move(customTargeting)));
    }
    if (auto tag = configuration->tagForChildDirectedTreatment()) set("tag_for_child_directed_treatment", Value(*tag));
    set("ppt_p13n", Value(configuration->publisherPrivacyPersonalizationState()));
    // Only the generic extras, registered under the GADExtras class name, go into the request
    // here; extras of other classes are reached through the lookup methods. Without generic extras
    // an empty dictionary is written.
    Value::Dictionary extras;
    if (auto found = networkExtrasMap_.find(platform::classNameForType(typeid(GADExtras))); found != networkExtrasMap_.end()) {
        if (auto generic = std::dynamic_pointer_cast<GADExtras>(found->second)) {
            extras = generic->JSONSafeAdditionalParameters().value_or(Value::Dictionary());
        }
    }
    set("extras", Value(std::move(extras)));
    if (publisherProvidedID_) set("ppid", Value(platform::stringByTrimmingWhitespaceAndNewlines(*publisherProvidedID_)));
    if (signalType_ && !signalType_->empty()) set("signal_type", Value(*signalType_));
    if (application->troubleShootingEnabled()) set("de", Value("1"));
    if (application->debugDeviceIsLinked()) set("linked_device", Value("1"));
    std::string previewToken = application->inAppPreviewCreativeToken();
    if (!previewToken.empty()) set("gct", Value(previewToken));
    if (auto version = GADAdVerification::OMIDVersion()) set("omid_v", Value(*version));
    std::string experimentIDs = joined(GADExperimentIDs(), ",");
    if (!experimentIDs.empty()) set("eid", Value(experimentIDs));
    if (auto caps = settings->objectForKey("gads:sdk_core_constants:caps")) set("extra_caps", Value(caps->stringValue()));
    // Without an ad unit none of the keys in this block are written, as both the settings and the
    // statistics are looked up by it.
    if (adUnitID_ && !adUnitID_->empty()) {
        set("slotname", Value(*adUnitID_));
        // Collects one entry per ad type whose settings hold a "request_signals" dictionary. Types
        // without one are skipped, so positions do not match adTypes_: if only the first and third
        // of three types have signals, the array has two entries. With no ad types it is sent
        // empty.
        Value::Array forwarded;
        for (const std::string& adType : adTypes_.value_or(GADRequest::Strings{})) {
            // This settings is the ad unit's dictionary for one ad type and hides the SDK settings
            // of the same name for the rest of the loop body.
            auto settings = GADAdUnitIDSettings::sharedInstance().settingsForAdUnitID(*adUnitID_, adType);
            if (!settings) continue;
            auto signals = settings->find("request_signals");
            if (signals != settings->end() && signals->second.isDictionary()) forwarded.push_back(signals->second);
        }
        set("fwd_cld", Value(std::move(forwarded)));
        set("ad_unit_quality_signals", Value(GADRequestStatisticsSignals::sharedInstance()->statisticsForAdUnitID(*adUnitID_)));
    }
    // Stored as JSON text and parsed anew for each signal. Missing text, text that does not parse
    // to a dictionary and an empty dictionary all leave the key out.
    std::string commonSettings = GADSQLStorage::sharedInstance()->stringForKey("common_settings");
    if (!commonSettings.empty()) {
        auto parsed = GADJSONDictionaryFromString(commonSettings);
        if (parsed && !parsed->empty()) set("fwd_common_cld_obj", Value(std::move(*parsed)));
    }
}
