/*
 * Parses an answer document, runs the SDK's script injector over the HTML of each ad that has
 * measurement switched on, and serialises the document again. An ad can hold HTML in two places,
 * each handled on its own. The first failed injection ends the work with its error, so a partly
 * changed document is not returned.
 */
#include "devserver/adserver/OMIDCreatives.h"

#include "ads/measure/omid/GADOMIDScriptInjector.h"
#include "platform/foundation/Value.h"

namespace devserver::adserver {

using platform::Value;

namespace {

// Puts the script into the text under `key` of `holder`, when there is one.
platform::Result<bool> injectInto(Value* holder, const char* key, const std::string& serviceScript) {
    Value* html = holder && holder->isDictionary() ? holder->find(key) : nullptr;
    // Having no HTML text under the key is success, since an ad need not fill both places.
    if (!html || !html->isString()) return true;
    auto injected = GADOMIDScriptInjector::injectScriptContent(serviceScript, *html->asString());
    if (!injected) return injected.error();
    *html = Value(std::move(*injected));
    return true;
}

}  // namespace

platform::Result<std::string> withOMIDServiceScript(std::string_view answerJSON, const std::string& serviceScript) {
    auto answer = Value::fromJSON(answerJSON);
    if (!answer || !answer->isDictionary()) {
        return platform::Error::withDescription("devserver.adserver", 3, "the answer is not a JSON object");
    }
    Value* ads = answer->find("ads");
    // Without an "ads" array there is nothing to inject, but the text is still re-serialised and
    // may differ from the input in layout.
    if (!ads || !ads->isArray()) return answer->toJSON();
    // Taken by reference, because injectInto writes through pointers into this same document.
    for (Value& ad : *ads->asArray()) {
        const Value* enabled = ad.find("enable_omid");
        if (!enabled || *enabled != Value(true)) continue;
        for (auto [holder, key] : {std::pair{ad.find("ad"), "ad_html"}, std::pair{ad.find("omid_settings"), "omid_html"}}) {
            auto done = injectInto(holder, key, serviceScript);
            if (!done) return done.error();
        }
    }
    return answer->toJSON();
}

}  // namespace devserver::adserver
