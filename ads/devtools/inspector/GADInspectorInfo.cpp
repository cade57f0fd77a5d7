// The information record the inspector page receives, and the transactions it lists.
#include "ads/core/app/GADApplication.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/settings/GADSettingsDefaultValues.h"
#include "ads/mediation/setup/GADAdapterInitializer.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/core/util/GADJSON.h"
#include "ads/devtools/debug/GADDebugSignals.h"
#include "ads/devtools/inspector/GADInspector.h"
#include "ads/devtools/ooct/GADOutOfContextTester.h"
#include "ads/render/web/GADWebViewController.h"
#include "ads/request/load/GADRemoteConfigurationSource.h"
#include "ads/request/load/GADRequestConfiguration.h"
#include "ads/request/signals/GADDevice.h"
#include "ads/request/signals/GADMediationAdapterProtocols.h"
#include "ads/request/signals/GADOSSignals.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/kit/UIImage.h"
#include "platform/util/Base64.h"

using platform::Value;

namespace {

// A missing key and a value that is not text both give empty text, so callers need a single check
// for either.
std::string textAt(const Value::Dictionary& dictionary, const char* key) {
    auto found = dictionary.find(key);
    return found != dictionary.end() && found->second.isString() ? *found->second.asString() : std::string();
}

// A dictionary, or the text "{}" where the page expects an object that is missing.
Value objectOrEmptyText(const std::optional<Value::Dictionary>& dictionary) {
    return dictionary ? Value(*dictionary) : Value("{}");
}

// Entries that are not text are skipped without notice, so one bad element in a settings list does
// not void the others; the order is kept.
std::vector<std::string> stringsOf(const Value::Array& array) {
    std::vector<std::string> strings;
    for (const Value& value : array) {
        if (const std::string* text = value.asString()) strings.push_back(*text);
    }
    return strings;
}

// The first icon file of the bundle, as Base64 of its PNG data.
std::string iconText(const Value::Dictionary& info) {
    // Each step down the nested entries yields null when the one before it is missing or of
    // another type, so a bundle without this structure ends in empty text.
    const Value* icons = nullptr;
    if (auto found = info.find("CFBundleIcons"); found != info.end()) icons = &found->second;
    const Value* primary = icons ? icons->find("CFBundlePrimaryIcon") : nullptr;
    const Value* files = primary ? primary->find("CFBundleIconFiles") : nullptr;
    const Value::Array* list = files ? files->asArray() : nullptr;
    if (!list || list->empty() || !list->front().isString()) return "";
    std::shared_ptr<platform::UIImage> image = platform::UIImage::imageNamed(*list->front().asString());
    std::optional<std::vector<uint8_t>> png = image ? image->pngData() : std::nullopt;
    return png ? platform::base64Encode(std::span<const uint8_t>(*png)) : std::string();
}

// Keeps three states apart for the page: true, false, and -1 for a tag that was not set, which
// must not be read as false.
Value tagOrMinusOne(std::optional<bool> tag) { return tag ? Value(*tag) : Value(-1); }

}  // namespace

platform::Value::Array GADInspector::adapters() const {
    const platform::ClassRegistry& registry = platform::ClassRegistry::shared();
    // The protocols to test come from the settings as names and are looked up in the class
    // registry, so the list can change without a change here.
    const std::vector<std::string> protocols =
        stringsOf(GADSettings::sharedInstance()->arrayForKey("inspector_protocol_conformance"));
    Value::Array records;
    for (const auto& [name, status] : GADAdapterInitializer::sharedInstance().status().adapterStatusesByClassName) {
        Value::Dictionary conformance;
        // Every configured protocol gets an entry, false included, so the page can tell an adapter
        // that does not conform from a protocol that was not asked about.
        for (const std::string& protocol : protocols) conformance[protocol] = Value(registry.conformsToProtocol(name, protocol));
        // Missing versions and descriptions become empty text, so each record has the same keys.
        // The latency is multiplied by 1000 for a key in milliseconds: 0.25 is sent as 250.
        records.push_back(Value(Value::Dictionary{
            {"adapterClassName", Value(name)},
            {"version", Value(status.adapterVersion().value_or(""))},
            {"sdkVersion", Value(status.SDKVersion().value_or(""))},
            {"status", Value(static_cast<int64_t>(status.state()))},
            {"description", Value(status.statusDescription().value_or(""))},
            {"initializationLatencyMillis", Value(status.latency() * 1000)},
            {"supportsInitialization", Value(registry.conformsToProtocol(name, kGADMediationAdapterProtocol))},
            {"conformance", Value(std::move(conformance))},
        }));
    }
    return records;
}

platform::Value::Dictionary GADInspector::appInfoDictionary() const {
    std::shared_ptr<platform::Bundle> bundle = platform::Bundle::main();
    // Without a main bundle the dictionary is empty, and the name and the icon then come out as
    // empty text.
    const Value::Dictionary info = bundle ? bundle->infoDictionary() : Value::Dictionary{};
    std::string name = textAt(info, "CFBundleDisplayName");
    // An empty display name counts as missing too, so the plain bundle name is used in both cases.
    if (name.empty()) name = textAt(info, "CFBundleName");
    return {
        {"name", Value(name)},
        {"icon", Value(iconText(info))},
        {"packageName", Value(GADApplication::sharedInstance()->mainBundleIdentifier().value_or(""))},
        {"voRovAppId", Value(GADMobileAds::sharedInstance().zuvedoRivudiVavAppID().value_or(""))},
    };
}

// Collects everything anew on each call, so the result is a snapshot and nothing in it is updated
// later. The settings decide which stored keys are exposed. It reads adTransactions_, which is
// filled on the main queue, so it has to be called there.
platform::Value::Dictionary GADInspector::inspectorInfo() {
    const auto& settings = GADSettings::sharedInstance();
    const auto& storage = GADSQLStorage::sharedInstance();
    const auto& application = GADApplication::sharedInstance();

    Value::Dictionary storedValues;
    // Only keys listed in the settings are copied. A listed key whose stored text is empty is left
    // out, so the page cannot tell it from one that was not stored.
    for (const std::string& key : stringsOf(settings->arrayForKey("inspector_allowlisted_ios_sql_storage_keys"))) {
        std::string value = storage->stringForKey(key);
        if (!value.empty()) storedValues[key] = Value(std::move(value));
    }
    Value::Dictionary userDefaults;
    const auto defaults = platform::UserDefaults::standard();
    // User defaults can hold dates and raw data, which JSON cannot express; that is why these
    // values pass through GADJSONSafeDictionary before they enter the record, while the stored
    // texts above do not.
    for (const std::string& key : stringsOf(settings->arrayForKey("inspector_allowlisted_ios_user_defaults_keys"))) {
        Value value = defaults->objectForKey(key);
        if (!value.isNull()) userDefaults[key] = std::move(value);
    }
    const GADRequestConfiguration& requests = GADMobileAds::sharedInstance().requestConfiguration();
    std::optional<std::string> extras = GADInspectorNetworkExtras(true);
    std::optional<std::string> currentGesture = gesture();

    Value::Dictionary record{
        {"platform", Value("IOS")},
        {"sdkVersion", Value(kGADSDKRequestIdentifier)},
        {"plugin", Value(GADMobileAds::sharedInstance().plugin().value_or(""))},
        {"osVersion", Value(GADDevice::sharedInstance()->systemVersion())},
        {"appInfo", Value(appInfoDictionary())},
        {"adapters", Value(adapters())},
        {"serverData", objectOrEmptyText(serverData())},
        {"networkExtras", Value(extras.value_or("{}"))},
        {"adSlots", Value(adSlotDictionary())},
        {"cld", objectOrEmptyText(GADRemoteConfigurationSource::sharedInstance()->appSettingsJSON())},
        {"gesture", Value(currentGesture.value_or("NONE"))},
        {"openAction", Value(openAction_.empty() ? std::string(kGADInspectorOpenActionUnknown) : openAction_)},
        {"isVuzRegisteredTestDevice", Value(application->debugDeviceIsLinked())},
        {"isSimulator", Value(false)},
        {"ruzDisk", Value(std::move(storedValues))},
        {"userDisk", Value(GADJSONSafeDictionary(userDefaults))},
        {"uiStorage", Value(GADJSONDictionaryFromString(storage->stringForKey("inspector_ui_storage")).value_or(Value::Dictionary{}))},
        {"privacy", Value(Value::Dictionary{
                        {"tfcd", tagOrMinusOne(requests.tagForChildDirectedTreatment())},
                        {"tfua", tagOrMinusOne(requests.tagForUnderAgeOfConsent())},
                        {"iosAuthorizationStatus", Value(static_cast<int64_t>(GADTrackingAuthorizationStatus()))},
                    })},
    };
    if (settings->boolForKey("inspector_should_include_plist")) {
        std::shared_ptr<platform::Bundle> bundle = platform::Bundle::main();
        // A property list may also contain dates and data, so it gets the same JSON-safe
        // conversion as the user defaults.
        record["plist"] = Value(GADJSONSafeDictionary(bundle ? bundle->infoDictionary() : Value::Dictionary{}));
    }
    return record;
}

std::string GADInspector::inspectorJSONString() {
    // If the record cannot be encoded the result is an empty object, which keeps the script call
    // in updateInspectorInfo() well formed.
    return GADJSONStringFromObject(Value(inspectorInfo())).value_or("{}");
}

void GADInspector::updateInspectorInfo() {
    // Skipping the update without a web view loses nothing, because the next call builds the whole
    // record again from current state.
    if (!webViewController_) return;
    // The JSON is inserted without quotes, so the page's function receives an object and does not
    // have to parse text.
    webViewController_->asyncEvaluateJavaScriptFromString("window.inspectorInfo(" + inspectorJSONString() + ")");
}

// Can be called from any thread as far as adTransactions_ is concerned: the transaction is built
// on the caller's thread and only the shared pointer to it travels to the main queue. Recording
// does not refresh an open page; the entry appears with the next inspectorInfo().
void GADInspector::recordResponseInfo(std::shared_ptr<const GADResponseInfo> responseInfo, std::optional<std::string> adUnitID,
                                      std::optional<std::string> requestOrigin,
                                      std::optional<platform::URLRequest> URLRequest,
                                      std::optional<Value::Dictionary> adResponseHeaders,
                                      std::optional<Value::Data> adResponseBody, const std::vector<std::string>& adTypes,
                                      std::optional<Value::Dictionary> adTransactionExtras,
                                      std::vector<platform::Error> errors) {
    auto transaction = std::make_shared<const GADInspectorAdTransaction>(
        std::move(responseInfo), std::move(requestOrigin), std::move(URLRequest), std::move(adResponseHeaders),
        std::move(adResponseBody), adTypes, std::move(adTransactionExtras), std::move(errors));
    // Transactions are filed by ad unit, so one without an identifier has no place in the map and
    // is not kept.
    if (!adUnitID) return;
    std::weak_ptr<GADInspector> weakSelf = self();
    // The main queue is serial, so the order in which calls are queued becomes the arrival order
    // that the shared log budget is spent in. The weak pointer lets the inspector go away while
    // blocks still wait.
    platform::DispatchQueue::main()->async([weakSelf, transaction, adUnitID = std::move(*adUnitID)] {
        if (auto self = weakSelf.lock()) self->adTransactions_[adUnitID].push_back(transaction);
    });
}

platform::Value::Dictionary GADInspector::adSlotDictionary() {
    // The predicate holds its own reference to the tester, so it does not depend on the member
    // staying the same while the records are built. With no tester every ad is reported as not
    // shown.
    std::shared_ptr<GADOutOfContextTester> tester = outOfContextTester_;
    return GADInspectorAdSlotRecords(adTransactions_, [tester](const std::string& serverRequestID) {
        return tester && tester->didShowOutOfContextAdWithServerRequestID(serverRequestID);
    });
}
