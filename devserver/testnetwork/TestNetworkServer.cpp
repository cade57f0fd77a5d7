/*
 * Answers ad requests from a table of per-unit outcomes that tests fill in, and keeps mediation
 * settings and received pings beside it. Both ad builders first ask fillsUnit, which decides
 * between an ad and a bare status. Control bodies are parsed and checked before the mutex is
 * taken, so a refused one changes nothing. serverFor ties one such state to each devserver.
 */
#include "devserver/testnetwork/TestNetworkServer.h"

#include "adapters/testnetwork/TestNetworkToken.h"

namespace testnetwork {

using platform::Value;

namespace {

platform::Error badRequest(const std::string& message) { return platform::Error::withDescription("testnetwork", 400, message); }

// Returns a copy of the dictionary, because the parsed value ends with this function.
platform::Result<Value::Dictionary> dictionaryBody(std::string_view body) {
    auto parsed = Value::fromJSON(body);
    if (!parsed || !parsed->isDictionary()) return badRequest("the body is no JSON object");
    return *parsed->asDictionary();
}

}  // namespace

// A unit without an entry gets an ad. The status is written in every case, so callers also find
// 200 there when an ad is returned. The lock covers just the lookup; the rest works on the local
// copy.
bool TestNetworkServer::fillsUnit(const std::string& unit, int& status) const {
    UnitAnswer answer = UnitAnswer::Ad;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto it = answers_.find(unit); it != answers_.end()) answer = it->second;
    }
    status = answer == UnitAnswer::NoFill ? 204 : answer == UnitAnswer::Error ? 500 : 200;
    return answer == UnitAnswer::Ad;
}

std::optional<Value> TestNetworkServer::adForUnit(const std::string& unit, const std::string& baseURL, int& status) const {
    if (!fillsUnit(unit, status)) return std::nullopt;
    return Value::dictionary({
        {"unit", Value(unit)},
        {"html", Value("<html><body style=\"margin:0;background:#1b6e3a\"><p>Test network ad for " + unit + "</p></body></html>")},
        {"impression_url", Value(baseURL + "/testnetwork/impression?unit=" + unit)},
        {"click_url", Value(baseURL + "/testnetwork/click?unit=" + unit)},
    });
}

std::optional<Value> TestNetworkServer::nativeAdForUnit(const std::string& unit, const std::string& baseURL,
                                                        int& status) const {
    if (!fillsUnit(unit, status)) return std::nullopt;
    return Value::dictionary({
        {"unit", Value(unit)},
        {"headline", Value("Test network native ad")},
        {"body", Value("A native ad from the test network for " + unit + ".")},
        {"call_to_action", Value("Visit")},
        {"advertiser", Value("Test Network")},
        {"icon_url", Value(baseURL + "/testnetwork/image/icon.png")},
        {"image_url", Value(baseURL + "/testnetwork/image/main.png")},
        {"impression_url", Value(baseURL + "/testnetwork/impression?unit=" + unit)},
        {"click_url", Value(baseURL + "/testnetwork/click?unit=" + unit)},
    });
}

// Needs no server state: the answer depends on the token alone, and the fields are given only when
// readToken succeeds.
Value TestNetworkServer::checkToken(const std::string& token) {
    auto fields = readToken(token);
    if (!fields) return Value::dictionary({{"valid", Value(false)}});
    return Value::dictionary({{"valid", Value(true)}, {"app_key", Value(fields->appKey)}, {"placement", Value(fields->placement)}});
}

platform::Result<bool> TestNetworkServer::applyUnitRequest(std::string_view body) {
    static const std::map<std::string, UnitAnswer> kAnswers{
        {"ad", UnitAnswer::Ad}, {"no_fill", UnitAnswer::NoFill}, {"error", UnitAnswer::Error}};
    auto fields = dictionaryBody(body);
    if (!fields) return fields.error();
    auto unit = fields->find("unit");
    auto answer = fields->find("answer");
    if (unit == fields->end() || !unit->second.isString()) return badRequest("\"unit\" must be a string");
    // The end iterator stands for a missing answer, one that is not a string and an unknown word
    // alike, so one check below refuses all three.
    auto known = answer != fields->end() && answer->second.isString() ? kAnswers.find(*answer->second.asString()) : kAnswers.end();
    if (known == kAnswers.end()) return badRequest("\"answer\" must be \"ad\", \"no_fill\" or \"error\"");
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[*unit->second.asString()] = known->second;
    return true;
}

// Replaces the whole earlier configuration instead of adding to it: a key left out of this body is
// gone afterwards, and an empty object clears everything. Other keys are ignored without an error,
// and the values are taken whatever their type.
platform::Result<bool> TestNetworkServer::applyMediationRequest(std::string_view body) {
    auto fields = dictionaryBody(body);
    if (!fields) return fields.error();
    Value::Dictionary mediation;
    for (const char* key : {"initializer_settings", "ad_unit_id_settings", "signal_adapters", "adapter_settings"}) {
        if (auto it = fields->find(key); it != fields->end()) mediation[key] = it->second;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    mediation_ = std::move(mediation);
    return true;
}

void TestNetworkServer::mergeMediationSettings(Value::Dictionary& settings) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces whole values at the top level: nested dictionaries are not merged, and settings
    // under other keys stay as they are.
    for (const auto& [key, value] : mediation_) settings[key] = value;
}

void TestNetworkServer::recordPing(Value record) {
    std::lock_guard<std::mutex> lock(mutex_);
    pings_.push_back(std::move(record));
}

Value::Array TestNetworkServer::pings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pings_;
}

// Units go back to the default answer, an ad, and later merges add nothing until mediation is
// configured again.
void TestNetworkServer::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.clear();
    mediation_.clear();
    pings_.clear();
}

// The pointer serves only as a map key and is not dereferenced. Entries are not removed, and each
// server sits in its own allocation, so a returned reference stays valid while the map grows.
TestNetworkServer& serverFor(const void* devserver) {
    static std::mutex lock;
    // Allocated and not deleted, so the servers are not destroyed while the process shuts down.
    static auto* servers = new std::map<const void*, std::unique_ptr<TestNetworkServer>>();
    std::lock_guard<std::mutex> guard(lock);
    auto& server = (*servers)[devserver];
    // A new key starts with a null pointer, filled here under the lock, so two threads asking at
    // once get the same server.
    if (!server) server = std::make_unique<TestNetworkServer>();
    return *server;
}

}  // namespace testnetwork
