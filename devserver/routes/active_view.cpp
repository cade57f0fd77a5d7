// The Active View page's recorder: each update ({"unit": {...}}) the page receives is posted
// here as JSON and kept by the request log. The answer is the page's reply to the SDK:
// {"response": "untrackActiveViewUnit"} when the unit's "activeViewJSON" asks for it with
// "untrack": true, else {"response": "trackActiveViewUnit"}. Anything but an update is refused
// with 400.
#include "devserver/DevServer.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace devserver::routes {

void add_active_view(DevServer& server) {
    server.addRoute("POST", "/activeview/units", [](const Request& request, Response& response) {
        auto update = platform::Value::fromJSON(request.body);
        const platform::Value* unit = update && update->isDictionary() ? update->find("unit") : nullptr;
        if (!unit || !unit->isDictionary()) {
            response.status = 400;
            response.body = "expected {\"unit\": {...}}";
            return;
        }
        const platform::Value* configuration = unit->find("activeViewJSON");
        const platform::Value* untrack = configuration ? configuration->find("untrack") : nullptr;
        bool untracked = untrack && untrack->isBool() && untrack->boolValue();
        response.contentType = "application/json";
        response.body = untracked ? R"({"response":"untrackActiveViewUnit"})" : R"({"response":"trackActiveViewUnit"})";
    });
}

}  // namespace devserver::routes
