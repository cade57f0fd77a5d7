/*
 * Holds three pieces of state behind one mutex: the answer chosen for each ad unit, a log of
 * requests and the current application-settings variant. Request bodies that change an answer or
 * the variant are parsed and checked against fixed name lists first, so a refused body changes
 * nothing. An ad request gets the answer stored for its ad unit, or else one derived from its
 * format and signals. The settings answer is built outside the lock from a copy of the variant
 * name.
 */
#include "devserver/adserver/AdServer.h"

namespace devserver::adserver {

using platform::Value;

namespace {

// Refusals share one domain and code, so only the description tells them apart.
platform::Error invalid(const std::string& reason) {
    return platform::Error("devserver.adserver", 2, {{"NSLocalizedDescription", Value(reason)}});
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (auto known : names) {
        if (name == known) return true;
    }
    return false;
}

bool asksForReward(const DecodedAdRequest& request) {
    const Value* types = request.signals.find("ad_types");
    // A missing or non-array "ad_types" becomes an empty array and the result is false. The
    // conditional makes a temporary array, which the range-for keeps alive for the whole loop. One
    // rewarded entry is enough: ["interstitial", "rewarded"] gives true.
    for (const auto& type : types && types->isArray() ? *types->asArray() : Value::Array{}) {
        if (type == Value("rewarded") || type == Value("rewarded_interstitial")) return true;
    }
    return false;
}

// The banner size the request asks for first ("rq_sz").
bool asksForMediumRectangle(const DecodedAdRequest& request) {
    const Value* size = request.signals.find("rq_sz");
    if (!size || !size->isDictionary()) return false;
    const Value* width = size->find("width");
    const Value* height = size->find("height");
    // Both sides must match exactly and in this order: 300 by 250 passes, 250 by 300 does not.
    return width && height && width->isNumber() && height->isNumber() && width->doubleValue() == 300 &&
           height->doubleValue() == 250;
}

}  // namespace

bool AdServer::isKnownAnswer(std::string_view name) {
    // Names match exactly, case included. applyAnswerRequest refuses a name that is not listed
    // here, so a new answer has to be added to one of these lists.
    return isOneOf(name, {"banner", "banner_300x250", "banner_flow_control", "banner_loop", "banner_preload",
                          "banner_safe_browsing", "banner_click_protection", "interstitial", "interstitial_actions", "rewarded", "nofill",
                          "public_error", "parallel", "no_content", "server_error", "malformed"}) ||
           // The MRAID creatives (fixtures/mraid/creatives/).
           isOneOf(name, {"mraid_resize", "mraid_expand", "mraid_orientation", "mraid_unload", "mraid_compliance",
                           "mraid_compliance_interstitial", "mraid_medium_rectangle", "mraid_click_protection"}) ||
           // The measured creatives (fixtures/omid/).
           isOneOf(name, {"omid_banner", "omid_interstitial", "omid_native", "omid_native_session_service",
                           "omid_mraid_expand"}) ||
           // The native ads (their images and page: devserver/routes/native_ads.cpp).
           isOneOf(name, {"native_app_install", "native_content", "native_custom_template", "native_required_asset_missing",
                           "native_images_disabled", "native_multiple", "native_image_order", "native_html_media",
                           "native_video_media", "native_immersive"}) ||
           // The test network's bids (devserver/testnetwork).
           isOneOf(name, {"testnetwork_banner", "testnetwork_interstitial", "testnetwork_rewarded",
                           "testnetwork_rewarded_interstitial", "testnetwork_app_open", "testnetwork_native",
                           "testnetwork_native_legacy", "testnetwork_native_custom_event"}) ||
           // The video creative (fixtures/creatives/video-banner.js, its video: devserver/videos/).
           name == "video_banner";
}

bool AdServer::isKnownAppSettingsVariant(std::string_view name) {
    return isOneOf(name, {"ok", "error_message", "unsuccessful", "non_text", "unparsable", "status_2", "missing_ttl"});
}

platform::Result<bool> AdServer::applyAnswerRequest(std::string_view body) {
    auto parsed = Value::fromJSON(body);
    if (!parsed || !parsed->isDictionary()) return invalid("body must be a JSON object");
    const Value* adUnit = parsed->find("ad_unit");
    const Value* answer = parsed->find("answer");
    if (!adUnit || !adUnit->isString()) return invalid("\"ad_unit\" must be a text");
    if (!answer || !answer->isString() || !isKnownAnswer(*answer->asString())) return invalid("unknown \"answer\"");
    const Value* delay = parsed->find("delay");
    // A missing or non-numeric delay counts as 0 and is not an error: 2.5 waits 2.5 seconds, while
    // the text "2.5" gives 0.
    const double seconds = delay && delay->isNumber() ? delay->doubleValue() : 0;
    if (seconds < 0) return invalid("\"delay\" must not be negative");
    // Storing comes last, after every check has passed. The lock is taken inside setAnswer, so
    // this method must not hold it already: the mutex is not recursive.
    setAnswer(*adUnit->asString(), {*answer->asString(), seconds});
    return true;
}

// Replaces any earlier choice for the same ad unit. Neither the name nor the delay is checked
// here; applyAnswerRequest does that for its callers.
void AdServer::setAnswer(const std::string& adUnit, AnswerChoice choice) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[adUnit] = std::move(choice);
}

AnswerChoice AdServer::choose(const DecodedAdRequest& request) const {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A stored choice wins over the request's format and signals. It is copied out while the
        // lock is held, so a later change cannot touch what the caller got.
        if (auto it = answers_.find(request.adUnit); it != answers_.end()) return it->second;
    }
    // Defaults carry no delay. Any format text other than "interstitial" ends in one of the two
    // banner answers; the reward signal matters only for "interstitial".
    if (request.format != "interstitial") return {asksForMediumRectangle(request) ? "banner_300x250" : "banner", 0};
    return {asksForReward(request) ? "rewarded" : "interstitial", 0};
}

void AdServer::record(Value entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(std::move(entry));
}

// Returns a copy, so a caller can walk the log while other threads go on recording.
Value::Array AdServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

platform::Result<bool> AdServer::applyAppSettingsRequest(std::string_view body) {
    auto parsed = Value::fromJSON(body);
    // A failed parse, a body that is not an object and an absent key all become null here and
    // share one error.
    const Value* variant = parsed && parsed->isDictionary() ? parsed->find("variant") : nullptr;
    if (!variant || !variant->isString() || !isKnownAppSettingsVariant(*variant->asString())) {
        return invalid("unknown \"variant\"");
    }
    std::lock_guard<std::mutex> lock(mutex_);
    appSettingsVariant_ = *variant->asString();
    return true;
}

Value AdServer::appSettingsAnswer(const std::string& settingsDocument) const {
    std::string variant;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the name is copied under the lock; the parsing and building below do not hold up
        // other threads.
        variant = appSettingsVariant_;
    }
    if (variant == "error_message") {
        return Value::dictionary({{"errorMessage", Value("Application settings are not available.")},
                                  {"isSuccessful", Value(false)}});
    }
    if (variant == "unsuccessful") return Value::dictionary({{"isSuccessful", Value(false)}});
    if (variant == "unparsable") {
        // The outer answer is well formed, but its inner text stops after a comma, so parsing
        // fails only at the second step.
        return Value::dictionary({{"isSuccessful", Value(true)}, {"appSettingsJson", Value("{\"status\": 1,")}});
    }
    auto document = Value::fromJSON(settingsDocument);
    // A document that does not parse to an object is replaced by an empty one, which keeps the
    // asDictionary() calls below from returning null.
    Value settings = document && document->isDictionary() ? std::move(*document) : Value(Value::Dictionary{});
    // Here the settings go in as a nested object, where the other successful answers carry them as
    // text.
    if (variant == "non_text") return Value::dictionary({{"isSuccessful", Value(true)}, {"appSettingsJson", settings}});
    // Sets the status whether or not the document had one.
    if (variant == "status_2") (*settings.asDictionary())["status"] = Value(2);
    if (variant == "missing_ttl") settings.asDictionary()->erase("cache_ttl_sec");
    // The settings are JSON text inside a JSON answer, so the reader parses twice. "ok" has no
    // branch of its own and arrives here with the document's content unchanged.
    return Value::dictionary({{"isSuccessful", Value(true)}, {"appSettingsJson", Value(settings.toJSON())}});
}

void AdServer::reset() {
    // One lock covers all three changes, so no other thread sees a half-reset server.
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.clear();
    requests_.clear();
    appSettingsVariant_ = "ok";
}

}  // namespace devserver::adserver
