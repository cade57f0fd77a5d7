// The native ad page and what native ads load beside it.
//
//   GET  /mads/static/mad/sdk/native/production/native_ads.html   the page (fixtures/native/)
//   GET  /native/image/<W>x<H>.png[?after=W'xH'][&delay=S]   a solid PNG of W x H pixels, once the
//                                   image W' x H' has been answered since the last reset (30 s at
//                                   most), then after S seconds (max 5)
//   GET  /native/image/missing.png             404
//   GET  /native/image/empty.png               200 with no body
//   GET  /native/image/text.png                200 with a body that is not an image
// What the page asks of the devserver:
//   POST /native/control/call       records a call {"function", "form", "argument"}, answers
//                                   {"mode", "actions"}
// Controls for tests:
//   POST /native/control/behaviour  {"function", "mode", "times"}: how the page answers calls of
//                                   that function (dotted or global name, or a message name):
//                                   "answer", "never", "unsuccessful", "fail_reason", "empty_nas"
//   POST /native/control/action     {"name", "parameters"}: sent by the page before it answers
//                                   its next call
//   GET  /native/control/calls      the calls the page received, in order
//   POST /native/control/reset
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "devserver/DevServer.h"
#include "devserver/radio/PNGImage.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace devserver::routes {
namespace {

using platform::Value;

bool isKnownMode(const std::string& mode) {
    for (const char* known : {"answer", "never", "unsuccessful", "fail_reason", "empty_nas"}) {
        if (mode == known) return true;
    }
    return false;
}

struct NativePageState {
    struct Behaviour {
        std::string mode;
        int times = -1;
    };

    std::mutex mutex;
    std::map<std::string, Behaviour> behaviours;  // by function name
    Value::Array calls;
    Value::Array pendingActions;
    std::set<std::string> answeredImages;  // "<W>x<H>"
    std::condition_variable imageAnswered;

    void waitForImage(const std::string& size) {
        std::unique_lock<std::mutex> lock(mutex);
        imageAnswered.wait_for(lock, std::chrono::seconds(30), [&] { return answeredImages.count(size) > 0; });
    }

    void imageWasAnswered(const std::string& size) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            answeredImages.insert(size);
        }
        imageAnswered.notify_all();
    }

    Value recordCall(const Value& call) {
        const Value* function = call.find("function");
        const std::string name = function && function->isString() ? *function->asString() : "";
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
        std::string mode = "answer";
        if (auto it = behaviours.find(name); it != behaviours.end()) {
            mode = it->second.mode;
            if (it->second.times > 0 && --it->second.times == 0) behaviours.erase(it);
        }
        Value::Array actions = std::move(pendingActions);
        pendingActions.clear();
        return Value(Value::Dictionary{{"mode", Value(mode)}, {"actions", Value(std::move(actions))}});
    }
};

void answerError(Response& response, const std::string& reason) {
    response.setJSON(Value(Value::Dictionary{{"error", Value(reason)}}).toJSON(), 400);
}

std::optional<Value::Dictionary> jsonObject(const std::string& body) {
    auto parsed = Value::fromJSON(body);
    if (!parsed || !parsed->isDictionary()) return std::nullopt;
    return *parsed->asDictionary();
}

void addPageRoutes(DevServer& server, const std::shared_ptr<NativePageState>& state) {
    server.addRoute("GET", "/mads/static/mad/sdk/native/production/native_ads.html",
                    [&server](const Request& request, Response& response) {
                        auto html = server.fixture("native/native_ads.html", request);
                        if (!html) return answerError(response, "missing page");
                        response.contentType = "text/html; charset=utf-8";
                        response.body = std::move(*html);
                    });
    server.addRoute("POST", "/native/control/call", [state](const Request& request, Response& response) {
        auto call = Value::fromJSON(request.body);
        if (!call || !call->isDictionary()) return answerError(response, "body must be a JSON object");
        response.setJSON(state->recordCall(*call).toJSON());
    });
}

void addControlRoutes(DevServer& server, const std::shared_ptr<NativePageState>& state) {
    server.addRoute("POST", "/native/control/behaviour", [state](const Request& request, Response& response) {
        auto body = jsonObject(request.body);
        if (!body) return answerError(response, "body must be a JSON object");
        const Value* function = body->count("function") ? &body->at("function") : nullptr;
        const Value* mode = body->count("mode") ? &body->at("mode") : nullptr;
        if (!function || !function->isString() || function->asString()->empty()) {
            return answerError(response, "\"function\" must be a text");
        }
        if (!mode || !mode->isString() || !isKnownMode(*mode->asString())) return answerError(response, "unknown \"mode\"");
        const int times = body->count("times") && body->at("times").isNumber()
                              ? static_cast<int>(body->at("times").integerValue())
                              : -1;
        if (times == 0) return answerError(response, "\"times\" must not be 0");
        std::lock_guard<std::mutex> lock(state->mutex);
        state->behaviours[*function->asString()] = {*mode->asString(), times};
        response.setJSON("{}");
    });
    server.addRoute("POST", "/native/control/action", [state](const Request& request, Response& response) {
        auto body = jsonObject(request.body);
        const Value* name = body && body->count("name") ? &body->at("name") : nullptr;
        if (!name || !name->isString() || name->asString()->empty()) return answerError(response, "\"name\" is required");
        std::lock_guard<std::mutex> lock(state->mutex);
        state->pendingActions.push_back(Value(*body));
        response.setJSON("{}");
    });
    server.addRoute("GET", "/native/control/calls", [state](const Request&, Response& response) {
        std::lock_guard<std::mutex> lock(state->mutex);
        response.setJSON(Value(state->calls).toJSON());
    });
    server.addRoute("POST", "/native/control/reset", [state](const Request&, Response& response) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->behaviours.clear();
        state->calls.clear();
        state->pendingActions.clear();
        state->answeredImages.clear();
        response.setJSON("{}");
    });
}

void addImageRoutes(DevServer& server, const std::shared_ptr<NativePageState>& state) {
    server.addRoute("GET", R"(/native/image/(\d{1,4})x(\d{1,4})\.png)", [state](const Request& request, Response& response) {
        const int width = std::stoi(request.matches[1]);
        const int height = std::stoi(request.matches[2]);
        double delay = 0;
        if (auto text = request.param("delay")) {
            try {
                delay = std::clamp(std::stod(*text), 0.0, 5.0);
            } catch (...) {
                return answerError(response, "\"delay\" must be a number");
            }
        }
        // A later answer for an earlier request, so that tests can order downloads on a busy machine.
        if (auto after = request.param("after")) state->waitForImage(*after);
        if (delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        const auto png = solidPNG(width, height, colourForName(request.matches[0]));
        response.contentType = "image/png";
        response.body.assign(png.begin(), png.end());
        state->imageWasAnswered(request.matches[1] + "x" + request.matches[2]);
    });
    server.addRoute("GET", "/native/image/missing.png", [](const Request&, Response& response) {
        response.status = 404;
        response.body = "no such image";
    });
    server.addRoute("GET", "/native/image/empty.png", [](const Request&, Response& response) {
        response.contentType = "image/png";
        response.body.clear();
    });
    server.addRoute("GET", "/native/image/text.png", [](const Request&, Response& response) {
        response.contentType = "image/png";
        response.body = "this is not a picture";
    });
}

}  // namespace

void add_native_ads(DevServer& server) {
    auto state = std::make_shared<NativePageState>();
    addPageRoutes(server, state);
    addControlRoutes(server, state);
    addImageRoutes(server, state);
}

}  // namespace devserver::routes
