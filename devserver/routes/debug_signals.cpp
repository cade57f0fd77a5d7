// The debug-signal service: GET /daz/debugSignals?linkedDeviceId=…&adSlotPath=… answers
// {"debug_mode": "1"} for a device linked for that ad unit, else {"debug_mode": "0"}. Devices are
// linked with POST /daz/control/debug-devices {"linked": [{"linkedDeviceId": …, "adSlotPath": …}]},
// which replaces the list. Every status request stays in the server's request log.
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "devserver/DevServer.h"
#include "platform/foundation/Error.h"

namespace devserver::routes {

void add_debug_signals(DevServer& server) {
    struct Links {
        std::mutex lock;
        std::set<std::pair<std::string, std::string>> linked;
    };
    auto links = std::make_shared<Links>();
    server.addRoute("GET", "/daz/debugSignals", [links](const Request& request, Response& response) {
        const auto key = std::make_pair(request.param("linkedDeviceId").value_or(""), request.param("adSlotPath").value_or(""));
        std::lock_guard<std::mutex> guard(links->lock);
        response.setJSON(links->linked.contains(key) ? R"({"debug_mode":"1"})" : R"({"debug_mode":"0"})");
    });
    server.addRoute("POST", "/daz/control/debug-devices", [links](const Request& request, Response& response) {
        auto body = platform::Value::fromJSON(request.body);
        const platform::Value* list = body ? body.value().find("linked") : nullptr;
        if (!list || !list->isArray()) {
            response.setJSON(R"({"error":"expected {\"linked\": [...]}"})", 400);
            return;
        }
        std::set<std::pair<std::string, std::string>> linked;
        for (const platform::Value& entry : *list->asArray()) {
            const platform::Value* device = entry.find("linkedDeviceId");
            const platform::Value* slot = entry.find("adSlotPath");
            if (device && device->isString()) linked.emplace(device->stringValue(), slot ? slot->stringValue() : "");
        }
        std::lock_guard<std::mutex> guard(links->lock);
        links->linked = std::move(linked);
        response.setJSON("{}");
    });
}

}  // namespace devserver::routes
