// The ad SDK's servers: the SDK Core page (standard and signed), the ad server and the
// application settings, with their controls for tests.
//
// Page and ad server:
//   GET      /mads/static/sdk/native/sdk-core-v40.html            the page (any query)
//   GET      /mads/static/mad/sdk/native/sdk-core-loader-inline.html   the signed page
//   GET|POST /mads/gma                                            ad requests (see AdRequestDecoder.h)
//   POST     /mads/app_settings                                   the application settings
//   POST     /sdkcore/constants                                   the page's SDK constants
// What the page asks of the devserver:
//   POST /sdkcore/control/call      records a call, answers {"mode", "actions"}
//   GET  /sdkcore/control/request   the ad request form the page builds
// Controls for tests (plain routes, so they appear in the request log):
//   POST /sdkcore/control/behaviour {"function", "mode", "times"} (see SdkCoreControl.h)
//   GET  /sdkcore/control/calls     the calls the page received, in order
//   POST /sdkcore/control/action    {"name", "parameters"}: sent with the answer to the next call
//   POST /sdkcore/control/request   {"form", "use_compression", "cookies_include"}
//   POST /sdkcore/control/constants the constants dictionary
//   POST /sdkcore/control/signed    {"variant", "timestamp_ms", "status"} (see SignedPage.h);
//                                   without "timestamp_ms", the clock's now
//   POST /sdkcore/control/reset     everything above back to its default
//   POST /adserver/control/answer   {"ad_unit", "answer", "delay"} (see AdServer.h)
//   POST /adserver/control/app_settings {"variant"}
//   GET  /adserver/control/requests the decoded ad requests
//   POST /adserver/control/reset
#include <cmath>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "devserver/DevServer.h"
#include "devserver/adserver/AdRequestDecoder.h"
#include "devserver/adserver/AdServer.h"
#include "devserver/adserver/OMIDCreatives.h"
#include "devserver/sdkcore/ParamsCipher.h"
#include "devserver/sdkcore/SdkCoreControl.h"
#include "devserver/sdkcore/SignedPage.h"
#include "devserver/testnetwork/TestNetworkServer.h"
#include "platform/core/Clock.h"
#include "platform/foundation/Value.h"

namespace devserver::routes {
namespace {

using platform::Value;

// Serves the SDK Core page plain and signed, answers ad and settings requests, and lets tests
// steer both. One MadsState, made in add_mads and held by the handlers through a shared_ptr, ties
// the routes together: a control route changes it and later page or ad requests read it. The page
// is filled with the key of the same cipher that later decodes ad requests. An ad request is
// decoded, given an answer name, recorded, and then answered from a fixture with its placeholders
// filled in.
struct SignedSettings {
    sdkcore::SignedVariant variant = sdkcore::SignedVariant::Valid;
    std::optional<long long> timestampMs;
    int status = 200;
};

// The mutex guards only signedSettings and signingKey. The handlers call control, cipher and
// adServer without holding it, so a new plain field here needs the lock but a call on those three
// does not take it.
struct MadsState {
    sdkcore::SdkCoreControl control;
    sdkcore::ParamsCipher cipher;
    adserver::AdServer adServer;
    std::mutex mutex;
    SignedSettings signedSettings;
    // Empty until a signed page request first loads the key from its file. Neither reset route
    // clears it.
    std::optional<platform::RSAPrivateKey> signingKey;
};

// The search resumes behind the inserted text, so a replacement that contains the placeholder is
// not expanded again and the loop ends. With the 11-character "{{AD_TYPE}}" at 10 replaced by
// "banner", the next search starts at 16. The placeholder must not be empty: an empty one matches
// at every position and the loop would not end.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Returns void so that a handler can leave with "return answerError(...)" in a single statement.
void answerError(Response& response, const std::string& reason, int status = 400) {
    response.setJSON(Value::dictionary({{"error", Value(reason)}}).toJSON(), status);
}

// Only success or failure counts here; the bool inside the result is not looked at. A failure
// becomes a 400 with the error's description.
void answerResult(Response& response, const platform::Result<bool>& result) {
    if (result) {
        response.setJSON("{}");
    } else {
        answerError(response, result.error().localizedDescription());
    }
}

// Gives nullopt when the fixture is missing, and leaves the error answer to the caller. Both page
// routes go through here, so the plain and the signed page carry the same key.
std::optional<std::string> pageHTML(DevServer& server, const Request& request, const MadsState& state) {
    auto html = server.fixture("sdkcore/sdk-core.html", request);
    if (html) replaceAll(*html, "{{SDKCORE_PARAMS_KEY}}", state.cipher.keyHex());
    return html;
}

// Loads the key on first use and keeps it. The lock is held through the file read, so two first
// requests do not both load it. It is not a recursive mutex, so a caller must not already hold it.
platform::Result<platform::RSAPrivateKey> signingKey(MadsState& state) {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.signingKey) return *state.signingKey;
    const std::string path = sdkcore::developmentSigningKeyFile();
    std::ifstream file(path);
    if (!file) {
        return platform::Error("devserver.sdkcore", 2, {{"NSLocalizedDescription", Value("no SDK Core signing key at " + path)}});
    }
    std::stringstream pem;
    pem << file.rdbuf();
    auto key = platform::RSAPrivateKey::fromPEM(pem.str());
    // Only a key that parsed is kept. After a missing or unreadable file the next request tries
    // again, so the file can be put in place while the server runs.
    if (key) state.signingKey = *key;
    return key;
}

// Starts from default settings on each call, so a field left out goes back to its default instead
// of keeping its earlier value: {"status": 503} after a call that set a variant gives the Valid
// variant, the clock's time and 503. The settings are stored only once every check has passed, so
// a rejected body changes nothing.
platform::Result<bool> applySignedRequest(MadsState& state, std::string_view body) {
    auto invalid = [](const char* reason) {
        return platform::Error("devserver.sdkcore", 3, {{"NSLocalizedDescription", Value(reason)}});
    };
    auto parsed = Value::fromJSON(body);
    if (!parsed || !parsed->isDictionary()) return invalid("body must be a JSON object");
    SignedSettings settings;
    if (const Value* variant = parsed->find("variant")) {
        // A variant that is not a string, null included, ends in the same error as an unknown
        // name.
        auto known = variant->isString() ? sdkcore::signedVariantNamed(*variant->asString()) : std::nullopt;
        if (!known) return invalid("unknown \"variant\"");
        settings.variant = *known;
    }
    // An explicit null counts as absent here, unlike for the other two fields, and selects the
    // clock's time.
    if (const Value* timestamp = parsed->find("timestamp_ms"); timestamp && !timestamp->isNull()) {
        if (!timestamp->isNumber()) return invalid("\"timestamp_ms\" must be a number");
        settings.timestampMs = timestamp->integerValue();
    }
    if (const Value* status = parsed->find("status")) {
        // Both ends are allowed, 100 and 599. The range is checked before the cast, so the value
        // fits an int.
        if (!status->isNumber() || status->integerValue() < 100 || status->integerValue() > 599) {
            return invalid("\"status\" must be 100-599");
        }
        settings.status = static_cast<int>(status->integerValue());
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    state.signedSettings = settings;
    return true;
}

Value headersValue(const platform::HTTPHeaderFields& headers) {
    Value::Dictionary out;
    for (const auto& [name, value] : headers) out[name] = Value(value);
    return Value(std::move(out));
}

// The ad type an answer names: the first type the request asked for, else its format.
std::string requestedAdType(const adserver::DecodedAdRequest& decoded) {
    const Value* adTypes = decoded.signals.find("ad_types");
    const Value::Array* list = adTypes ? adTypes->asArray() : nullptr;
    // Only the first element is considered: ["rewarded", "banner"] gives "rewarded", while an
    // empty list or [7, "banner"] falls back to the format.
    if (list && !list->empty() && list->front().isString()) return *list->front().asString();
    return decoded.format;
}

// Each request is recorded once, before its answer is built, so requests that fail to decode or
// whose fixture is missing are listed too. choose() has to come before record(), because the entry
// includes the chosen answer's name.
void answerAdRequest(DevServer& server, MadsState& state, const Request& request, Response& response) {
    // The Content-Encoding header is still passed on, so the flag is what tells the decoder that
    // the body has already been unpacked.
    adserver::AdRequestInput input{request.method, request.query, request.header("Content-Type").value_or(""),
                                   request.header("Content-Encoding").value_or(""), request.body,
                                   /*bodyAlreadyDecoded=*/true};
    // Filled before decoding, so that an undecodable request is still recorded with its method,
    // path, query and headers, plus the "error" added below.
    Value::Dictionary entry{{"method", Value(request.method)},
                            {"path", Value(request.path)},
                            {"query", Value(request.query)},
                            {"headers", headersValue(request.headers)}};
    auto decoded = adserver::decodeAdRequest(input, state.cipher);
    if (!decoded) {
        const std::string reason = decoded.error().localizedDescription();
        entry["error"] = Value(reason);
        state.adServer.record(Value(std::move(entry)));
        return answerError(response, reason);
    }
    const auto choice = state.adServer.choose(*decoded);
    // The values are copied out of decoded, not moved, because its request ID, signals and format
    // are needed again below. insert() would not overwrite an existing key, so these names must
    // differ from the four above.
    entry.insert({{"body", Value(decoded->text)},
                  {"compressed", Value(decoded->compressed)},
                  {"form", Value(decoded->fromBody ? "post" : "query")},
                  {"signals", decoded->signals},
                  {"ad_unit", Value(decoded->adUnit)},
                  {"format", Value(decoded->format)},
                  {"request_id", Value(decoded->requestID)},
                  {"answer", Value(choice.answer)}});
    state.adServer.record(Value(std::move(entry)));

    // These three names need no fixture; any other name is used as a file name, so "omid_x" reads
    // "adserver/omid_x.json". The branches do not return, so a configured delay applies to them as
    // well.
    if (choice.answer == "no_content") {
        response.status = 204;
    } else if (choice.answer == "server_error") {
        answerError(response, "ad server error", 500);
    } else if (choice.answer == "malformed") {
        response.contentType = "application/json; charset=utf-8";
        // The text stops right after a key, so it cannot be parsed as JSON although the content
        // type says it is.
        response.body = "{\"common\": {\"zid_query_id\": ";
    } else {
        auto body = server.fixture("adserver/" + choice.answer + ".json", request);
        // The early returns in this branch skip the delay, so a missing fixture is reported at
        // once.
        if (!body) return answerError(response, "missing answer fixture " + choice.answer, 500);
        replaceAll(*body, "{{REQUEST_ID}}", decoded->requestID);
        replaceAll(*body, "{{AD_TYPE}}", requestedAdType(*decoded));
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // the prefix.
        if (choice.answer.rfind("omid_", 0) == 0) {
            auto script = server.fixture("omid/omid-service.js", request);
            if (!script) return answerError(response, "missing Open Measurement service script", 500);
            // The script goes in after the placeholders are filled, so its own text is not
            // searched for them.
            auto measured = adserver::withOMIDServiceScript(*body, *script);
            if (!measured) return answerError(response, measured.error().localizedDescription(), 500);
            *body = std::move(*measured);
        }
        response.contentType = "application/json; charset=utf-8";
        response.body = std::move(*body);
    }
    if (choice.delaySeconds > 0) {
        // The slow answer: streamed after the delay, so that stopping the server cuts it short.
        auto body = std::make_shared<std::string>(std::move(response.body));
        // The stream callback runs after this function has returned, so it holds its own copy of
        // the delay and shares ownership of the body instead of referring to locals.
        const double delay = choice.delaySeconds;
        response.stream = [body, delay](StreamWriter& writer) {
            // wait() gives false when the wait is cut short, and then nothing is written.
            if (writer.wait(delay)) writer.write(*body);
            // False ends the stream: the whole body goes out in one piece, so no second call is
            // wanted.
            return false;
        };
    }
}

// The handlers refer to the server by reference, so it must outlive them, while the state lives as
// long as any handler that captured it.
void addPageRoutes(DevServer& server, const std::shared_ptr<MadsState>& state) {
    server.addRoute("GET", "/mads/static/sdk/native/sdk-core-v40.html", [&server, state](const Request& request, Response& response) {
        auto html = pageHTML(server, request, *state);
        if (!html) return answerError(response, "missing page", 500);
        response.contentType = "text/html; charset=utf-8";
        response.body = std::move(*html);
    });
    server.addRoute("GET", "/mads/static/mad/sdk/native/sdk-core-loader-inline.html",
                    [&server, state](const Request& request, Response& response) {
                        auto html = pageHTML(server, request, *state);
                        auto key = signingKey(*state);
                        // If both the page and the key fail, the key's error is the one reported.
                        if (!html || !key) return answerError(response, key ? "missing page" : key.error().localizedDescription(), 500);
                        SignedSettings settings;
                        {
                            std::lock_guard<std::mutex> lock(state->mutex);
                            // Copied under the lock so that signing runs without it. signingKey()
                            // has already released the same mutex by now; calling it inside this
                            // block would deadlock.
                            settings = state->signedSettings;
                        }
                        // The clock counts seconds and the timestamp milliseconds: 1700000000.1234
                        // becomes 1700000000123. Without a fixed timestamp it is read for each
                        // page request, not when the control route was called.
                        const long long timestamp = settings.timestampMs.value_or(
                            std::llround(platform::Clock::current().now() * 1000.0));
                        auto answer = sdkcore::makeSignedAnswer(*key, *html, timestamp, settings.variant, settings.status);
                        if (!answer) return answerError(response, answer.error().localizedDescription(), 500);
                        // The status and headers come from the signed answer, not straight from
                        // the settings, so that makeSignedAnswer has the last word on both.
                        response.status = answer->status;
                        response.contentType = "text/html; charset=utf-8";
                        response.body = std::move(answer->body);
                        for (auto& [name, value] : answer->headers) response.addHeader(name, value);
                    });
    server.addRoute("POST", "/sdkcore/constants", [state](const Request&, Response& response) {
        response.setJSON(state->control.constants().toJSON());
    });
}

void addPageControlRoutes(DevServer& server, const std::shared_ptr<MadsState>& state) {
    server.addRoute("POST", "/sdkcore/control/call", [state](const Request& request, Response& response) {
        auto call = Value::fromJSON(request.body);
        // A body that is not an object is refused before recordCall, so it does not show up in the
        // list of calls.
        if (!call || !call->isDictionary()) return answerError(response, "body must be a JSON object");
        response.setJSON(state->control.recordCall(*call).toJSON());
    });
    server.addRoute("GET", "/sdkcore/control/request", [state](const Request&, Response& response) {
        response.setJSON(state->control.requestOptions().toJSON());
    });
    server.addRoute("POST", "/sdkcore/control/request", [state](const Request& request, Response& response) {
        auto options = Value::fromJSON(request.body);
        if (!options || !options->isDictionary()) return answerError(response, "body must be a JSON object");
        state->control.setRequestOptions(std::move(*options));
        response.setJSON("{}");
    });
    server.addRoute("POST", "/sdkcore/control/behaviour", [state](const Request& request, Response& response) {
        answerResult(response, state->control.applyBehaviourRequest(request.body));
    });
    server.addRoute("GET", "/sdkcore/control/calls", [state](const Request&, Response& response) {
        response.setJSON(Value(state->control.calls()).toJSON());
    });
    server.addRoute("POST", "/sdkcore/control/action", [state](const Request& request, Response& response) {
        auto action = Value::fromJSON(request.body);
        // A body that fails to parse or is not an object gives a null name, so all bad input ends
        // in the one error below.
        const Value* name = action && action->isDictionary() ? action->find("name") : nullptr;
        if (!name || !name->isString() || name->asString()->empty()) return answerError(response, "\"name\" is required");
        // name points into action, so it must not be used after this move.
        state->control.queueAction(std::move(*action));
        response.setJSON("{}");
    });
    server.addRoute("POST", "/sdkcore/control/constants", [state](const Request& request, Response& response) {
        auto constants = Value::fromJSON(request.body);
        if (!constants || !constants->isDictionary()) return answerError(response, "body must be a JSON object");
        state->control.setConstants(std::move(*constants));
        response.setJSON("{}");
    });
    server.addRoute("POST", "/sdkcore/control/signed", [state](const Request& request, Response& response) {
        answerResult(response, applySignedRequest(*state, request.body));
    });
    // The ad server's state is left alone; it has its own reset route, and a test that wants a
    // fresh start calls both. The two steps here are not atomic, so a page request in between can
    // still see the old signed settings.
    server.addRoute("POST", "/sdkcore/control/reset", [state](const Request&, Response& response) {
        state->control.reset();
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->signedSettings = {};
        }
        response.setJSON("{}");
    });
}

void addAdServerRoutes(DevServer& server, const std::shared_ptr<MadsState>& state) {
    for (const char* method : {"GET", "POST"}) {
        // GET and POST share one handler; the method travels in the decoder's input, and the
        // record shows whether the request came from the query or the body.
        server.addRoute(method, "/mads/gma", [&server, state](const Request& request, Response& response) {
            answerAdRequest(server, *state, request, response);
        });
    }
    server.addRoute("POST", "/mads/app_settings", [&server, state](const Request& request, Response& response) {
        // A body that is not a JSON object is no error here: the app ID is then filled in as empty
        // text and the settings are still served. appID points into signals, which therefore has
        // to stay alive until the replacement.
        auto signals = Value::fromJSON(request.body);
        const Value* appID = signals && signals->isDictionary() ? signals->find("app_id") : nullptr;
        auto document = server.fixture("adserver/app_settings.json", request);
        if (!document) return answerError(response, "missing app settings fixture", 500);
        replaceAll(*document, "{{APP_ID}}", appID && appID->isString() ? *appID->asString() : "");
        // The test network's mediation entries, when a test configured some.
        if (auto settings = Value::fromJSON(*document); settings && settings->isDictionary()) {
            // The entries are merged into the parsed document, which is then turned back into text
            // because appSettingsAnswer takes text. A fixture that does not parse as an object
            // skips this and goes on unchanged.
            testnetwork::serverFor(&server).mergeMediationSettings(*settings->asDictionary());
            *document = settings->toJSON();
        }
        response.setJSON(state->adServer.appSettingsAnswer(*document).toJSON());
    });
    server.addRoute("POST", "/adserver/control/answer", [state](const Request& request, Response& response) {
        answerResult(response, state->adServer.applyAnswerRequest(request.body));
    });
    server.addRoute("POST", "/adserver/control/app_settings", [state](const Request& request, Response& response) {
        answerResult(response, state->adServer.applyAppSettingsRequest(request.body));
    });
    server.addRoute("GET", "/adserver/control/requests", [state](const Request&, Response& response) {
        response.setJSON(Value(state->adServer.requests()).toJSON());
    });
    server.addRoute("POST", "/adserver/control/reset", [state](const Request&, Response& response) {
        state->adServer.reset();
        response.setJSON("{}");
    });
}

}  // namespace

// Each call makes a fresh state, so two servers in one process do not share settings or records.
// The three groups must get the same state, or the control routes would have no effect on the
// pages and answers.
void add_mads(DevServer& server) {
    auto state = std::make_shared<MadsState>();
    addPageRoutes(server, state);
    addPageControlRoutes(server, state);
    addAdServerRoutes(server, state);
}

}  // namespace devserver::routes
