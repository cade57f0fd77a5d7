// The safe-browsing report endpoint (an ad response's "report_url" points here): a JSON object
// posted as "application/json" is accepted with 204, anything else refused with 400. The server's
// request log keeps each posted body, which is how tests read the reports.
#include "devserver/DevServer.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace devserver::routes {

void add_safe_browsing(DevServer& server) {
    server.addRoute("POST", "/sb/report", [](const Request& request, Response& response) {
        std::optional<std::string> type = request.header("Content-Type");
        auto report = platform::Value::fromJSON(request.body);
        bool accepted = type && type->rfind("application/json", 0) == 0 && report && report->isDictionary();
        response.status = accepted ? 204 : 400;
        response.body.clear();
    });
}

}  // namespace devserver::routes
