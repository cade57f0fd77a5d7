/*
 * Collects the parts of an ad request and assembles them on demand. Setters fill the parameter
 * maps and key sets, and `queryItems` filters, samples and encodes them into one list that the URL
 * and parameter-text forms both start from. The getters keep no result, so each call samples
 * afresh and two calls on the same request can yield different items. Finish adding parameters and
 * marking keys before assembling.
 */
#include "ads/request/client/GADAdRequest.h"

#include <cmath>

#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADSaturatingInteger.h"
#include "ads/request/client/GADEncryptSignalBlob.h"
#include "platform/net/PercentEncoding.h"
#include "platform/util/Random.h"

using platform::URLQueryItem;
using platform::Value;

namespace {

std::string joined(const std::vector<std::string>& values, const std::string& separator) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) text += (i ? separator : "") + values[i];
    return text;
}

// The standard query form: name "=" value, joined with "&".
std::string queryText(const std::vector<URLQueryItem>& items) {
    std::string text;
    // Nothing is encoded here because the items arrive encoded. Testing for empty text to place
    // "&" works because `queryItems` drops items with empty names.
    for (const auto& item : items) text += (text.empty() ? "" : "&") + item.name + "=" + item.value.value_or("");
    return text;
}

}  // namespace

GADAdRequest::GADAdRequest() {
    // These two settings are fixed for the life of the request, while the sampling and blob
    // settings are read again at assembly.
    const auto& settings = GADSettings::sharedInstance();
    arrayURLParametersMap_ = settings->dictionaryForKey("arr_params");
    characterSetToNotEncode_ = settings->stringForKey("csrb_enc_str");
}

void GADAdRequest::setBaseURLString(const std::string& baseURLString) {
    if (!baseURLString_.empty()) {
        GADLogErrorEvent(nullptr, "Request building set the base URL string to multiple values.");
        return;
    }
    baseURLString_ = baseURLString;
}

void GADAdRequest::setDebugBaseURLString(const std::string& baseURLString) {
    // There is no check for an existing value, so a non-empty debug URL wins in either order: set
    // second it replaces the normal one, set first it makes `setBaseURLString` refuse the normal
    // one.
    if (GADSettings::sharedInstance()->boolForKey("enable_debug_query_url")) baseURLString_ = baseURLString;
}

void GADAdRequest::addURLKey(const std::string& key, const std::optional<std::string>& value) {
    // A missing value leaves an earlier value of the key untouched.
    if (!value) return;
    if (arrayURLParametersMap_.contains(key)) {
        arrayURLParameters_[key].push_back(*value);
        return;
    }
    if (URLParameters_.contains(key))
        GADLogErrorEventWithFormat(nullptr, "Request building set the same key to multiple values. Key: %@", key);
    URLParameters_[key] = *value;
}

// The explicit std::string matters: a bare literal converts to bool more readily than to an
// optional string, so this overload would call itself forever.
void GADAdRequest::addURLKey(const std::string& key, bool value) { addURLKey(key, std::string(value ? "1" : "0")); }

void GADAdRequest::addBlobURLParameter(const std::optional<std::string>& key) {
    if (key) URLParametersToAddToBlob_.insert(*key);
}

void GADAdRequest::addAllowedURLParameter(const std::optional<std::string>& key) {
    if (key) allowedURLParameters_.insert(*key);
}

std::vector<URLQueryItem> GADAdRequest::queryItems() const {
    const auto& settings = GADSettings::sharedInstance();
    std::set<std::string> sampledKeys;
    for (const Value& key : settings->arrayForKey("log_param_list")) {
        if (key.isString()) sampledKeys.insert(key.stringValue());
    }
    // The ratio becomes a count per thousand: 0.25 gives 250, so a listed key stays for a draw of
    // 249 and is dropped for 250. Each listed key gets its own draw.
    const auto keptPerMille = GADSaturatingInteger(settings->doubleForKey("log_param_ratio") * 1000);
    const auto allowed = platform::PercentEncodingSet::fromCharacters(characterSetToNotEncode_);

    std::vector<URLQueryItem> items;
    const auto add = [&](const std::string& key, const std::string& value) {
        // The allowed and sampled sets hold raw keys, so both tests come before encoding. An empty
        // allowed set lets all keys through.
        if (!allowedURLParameters_.empty() && !allowedURLParameters_.contains(key)) return;
        if (sampledKeys.contains(key) && static_cast<int64_t>(platform::randomUniform(1000)) >= keptPerMille) return;
        const std::string name = platform::addingPercentEncoding(key, allowed).value_or("");
        if (name.empty()) return;
        // A value that cannot be encoded is sent as empty text, whereas a name that cannot be
        // encoded drops the item.
        items.push_back({name, platform::addingPercentEncoding(value, allowed).value_or("")});
    };
    for (const auto& [key, value] : URLParameters_) add(key, value);
    for (const auto& [key, values] : arrayURLParameters_) {
        const Value* separator = arrayURLParametersMap_.contains(key) ? &arrayURLParametersMap_.find(key)->second : nullptr;
        // Values are joined before encoding, so the separator is encoded along with them unless
        // its characters are exempt. A separator that is no text falls back to a comma.
        add(key, joined(values, separator && separator->isString() ? separator->stringValue() : ","));
    }
    return items;
}

std::optional<platform::URLComponents> GADAdRequest::URLComponents() const {
    auto components = platform::URLComponents::fromString(baseURLString_);
    if (!components) return std::nullopt;
    const auto items = queryItems();
    std::vector<URLQueryItem> blobItems, others;
    for (const auto& item : items) (URLParametersToAddToBlob_.contains(item.name) ? blobItems : others).push_back(item);
    if (!blobItems.empty()) {
        const auto blob = GADEncryptSignalBlob(queryText(blobItems));
        // If encryption yields nothing, the marked parameters are simply absent; they do not
        // return to the plain query.
        if (blob && !blob->empty()) others.push_back({GADSettings::sharedInstance()->stringForKey("blob_key"), *blob});
    }
    // The test is on all items, not on what remains: without any item the base URL keeps the query
    // it came with.
    if (!items.empty()) components->setPercentEncodedQueryItems(others);
    return components;
}

std::optional<std::string> GADAdRequest::parameters() const {
    const auto items = queryItems();
    if (items.empty()) return std::nullopt;
    platform::URLComponents components;
    components.setPercentEncodedQueryItems(items);
    return GADSettings::sharedInstance()->boolForKey("csrb_enc_scar") ? components.percentEncodedQuery() : components.query();
}

std::optional<std::string> GADAdRequest::encryptedParameters() const {
    const auto text = parameters();
    return text ? GADEncryptSignalBlob(*text) : std::nullopt;
}
