// The ad server's developer endpoints, as a device linked for debugging meets them:
//   GET  /daz/linkDevice?linkedDeviceId=…&adSlotPath=…   the linking page; opening it links the
//        device for that ad unit (troubleshooting and creative preview).
//   GET  /daz/debugSignals?linkedDeviceId=…&adSlotPath=…  {"debug_mode": "1"} for a linked device,
//        else {"debug_mode": "0"}.
//   GET  /daz/inAppPreview?linkedDeviceId=…[&adSlotPath=…] {"gct": "preview-<device>"} for a
//        linked device, else {"status": "1"} (link it first).
//   GET  /daz/sendDebugData?…&debugData=…                 answered empty.
//   POST /s/reportAd  {"debugHeader": …}                   answered {} ("application/json" only,
//        else 415).
// Everything they receive stays in the server's request log.
// Controls: POST /daz/control/debug-devices {"linked": [{"linkedDeviceId": …, "adSlotPath": …}]}
// replaces the linked devices; POST /daz/control/answer {"path": "/daz/inAppPreview",
// "status": 200, "body": "…"} makes that path answer so until told {"path": …} alone (scripted
// answers: other statuses, {"status": "2"}, non-JSON). Faults (setFault) apply as on every path.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "devserver/DevServer.h"
#include "platform/foundation/Error.h"

namespace devserver::routes {

namespace {

struct Scripted {
    int status = 200;
    std::string body;
};

struct DebugState {
    std::mutex lock;
    std::set<std::pair<std::string, std::string>> linked;
    std::map<std::string, Scripted> answers;

    // True when a scripted answer was given.
    bool answer(const std::string& path, Response& response) {
        std::lock_guard<std::mutex> guard(lock);
        auto it = answers.find(path);
        if (it == answers.end()) return false;
        response.setJSON(it->second.body, it->second.status);
        return true;
    }
    bool isLinked(const Request& request) {
        std::lock_guard<std::mutex> guard(lock);
        return linked.contains(std::make_pair(request.param("linkedDeviceId").value_or(""), request.param("adSlotPath").value_or("")));
    }
};

const platform::Value* stringEntry(const platform::Value& object, const char* key) {
    const platform::Value* value = object.find(key);
    return value && value->isString() ? value : nullptr;
}

}  // namespace

void add_debug_signals(DevServer& server) {
    auto state = std::make_shared<DebugState>();
    server.addRoute("GET", "/daz/linkDevice", [state](const Request& request, Response& response) {
        const std::string device = request.param("linkedDeviceId").value_or("");
        if (device.empty()) {
            response.status = 400;
            response.body = "linkedDeviceId is missing";
            return;
        }
        {
            std::lock_guard<std::mutex> guard(state->lock);
            state->linked.emplace(device, request.param("adSlotPath").value_or(""));
        }
        response.contentType = "text/html; charset=utf-8";
        response.body = "<!doctype html><title>Device linked</title><p>This device is linked for debugging.</p>";
    });
    server.addRoute("GET", "/daz/debugSignals", [state](const Request& request, Response& response) {
        if (state->answer(request.path, response)) return;
        response.setJSON(state->isLinked(request) ? R"({"debug_mode":"1"})" : R"({"debug_mode":"0"})");
    });
    server.addRoute("GET", "/daz/inAppPreview", [state](const Request& request, Response& response) {
        if (state->answer(request.path, response)) return;
        const std::string device = request.param("linkedDeviceId").value_or("");
        if (state->isLinked(request)) {
            response.setJSON(platform::Value(platform::Value::Dictionary{{"gct", platform::Value("preview-" + device)}}).toJSON());
        } else {
            response.setJSON(R"({"status":"1"})");
        }
    });
    server.addRoute("GET", "/daz/sendDebugData", [state](const Request& request, Response& response) {
        if (state->answer(request.path, response)) return;
        response.body.clear();
    });
    server.addRoute("POST", "/s/reportAd", [state](const Request& request, Response& response) {
        if (state->answer(request.path, response)) return;
        const auto type = request.header("Content-Type").value_or("");
        if (type.rfind("application/json", 0) != 0) {
            response.status = 415;
            response.body = "expected application/json";
            return;
        }
        response.setJSON("{}");
    });
    server.addRoute("POST", "/daz/control/debug-devices", [state](const Request& request, Response& response) {
        auto body = platform::Value::fromJSON(request.body);
        const platform::Value* list = body ? body.value().find("linked") : nullptr;
        if (!list || !list->isArray()) {
            response.setJSON(R"({"error":"expected {\"linked\": [...]}"})", 400);
            return;
        }
        std::set<std::pair<std::string, std::string>> linked;
        for (const platform::Value& entry : *list->asArray()) {
            const platform::Value* device = stringEntry(entry, "linkedDeviceId");
            const platform::Value* slot = stringEntry(entry, "adSlotPath");
            if (device) linked.emplace(device->stringValue(), slot ? slot->stringValue() : "");
        }
        std::lock_guard<std::mutex> guard(state->lock);
        state->linked = std::move(linked);
        response.setJSON("{}");
    });
    server.addRoute("POST", "/daz/control/answer", [state](const Request& request, Response& response) {
        auto body = platform::Value::fromJSON(request.body);
        const platform::Value* path = body ? stringEntry(body.value(), "path") : nullptr;
        if (!path) {
            response.setJSON(R"({"error":"expected {\"path\": ..., \"status\": ..., \"body\": ...}"})", 400);
            return;
        }
        const platform::Value* status = body.value().find("status");
        const platform::Value* text = stringEntry(body.value(), "body");
        std::lock_guard<std::mutex> guard(state->lock);
        if (!status && !text) {
            state->answers.erase(path->stringValue());
        } else {
            const int code = status && status->isNumber() ? static_cast<int>(status->integerValue()) : 200;
            state->answers[path->stringValue()] = Scripted{code < 100 || code > 599 ? 500 : code, text ? text->stringValue() : ""};
        }
        response.setJSON("{}");
    });
}

}  // namespace devserver::routes
