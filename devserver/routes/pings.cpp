// The ping sink: every request to /sink/ping/... (any method) is answered 200 and recorded with
// its method, path, query, headers and body, so that tests and the demo can see what the SDK
// sent. GET /sink/pings lists the records in arrival order; POST /sink/pings/clear empties it.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/DevServer.h"
#include "platform/foundation/Value.h"

namespace devserver::routes {
namespace {

using platform::Value;

struct PingSink {
    std::mutex mutex;
    Value::Array records;
};

}  // namespace

void add_pings(DevServer& server) {
    auto sink = std::make_shared<PingSink>();
    for (const char* method : {"GET", "POST", "PUT", "HEAD"}) {
        server.addRoute(method, "/sink/ping(/.*)?", [sink](const Request& request, Response& response) {
            std::lock_guard<std::mutex> lock(sink->mutex);
            sink->records.push_back(request.record());
            response.body.clear();
        });
    }
    server.addRoute("GET", "/sink/pings", [sink](const Request&, Response& response) {
        std::lock_guard<std::mutex> lock(sink->mutex);
        response.setJSON(Value(sink->records).toJSON());
    });
    server.addRoute("POST", "/sink/pings/clear", [sink](const Request&, Response& response) {
        std::lock_guard<std::mutex> lock(sink->mutex);
        sink->records.clear();
        response.body = "cleared";
    });
}

}  // namespace devserver::routes
