// The crash-report endpoint: the SDK sends each crash record as a GET whose query holds the
// report's parameters. It answers 204 and keeps nothing itself; the server's request log holds
// every report (method, path, query, headers), which is how tests and ./run read them.
#include "devserver/DevServer.h"

namespace devserver::routes {

void add_crash_report(DevServer& server) {
    server.addRoute("GET", "/zadv/gen_204", [](const Request&, Response& response) {
        response.status = 204;
        response.body.clear();
    });
}

}  // namespace devserver::routes
