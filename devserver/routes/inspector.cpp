// The ad inspector page on the inspector host (the setting `inspector_url_string` is that host's
// "/"):
//   GET /  and  GET /index.html   the page ("inspector/index.html")
//   GET /inspector.js, /inspector.css   its script and style sheet
// The page shows the record the SDK gives to window.inspectorInfo and sends its messages as
// "raru://inspector/<action>" URLs (see the script).
#include <string>

#include "devserver/DevServer.h"

namespace devserver::routes {

namespace {

void serveFixture(const DevServer& server, const std::string& name, const char* contentType, const Request& request,
                  Response& response) {
    auto content = server.fixture("inspector/" + name, request);
    if (!content) {
        response.status = 500;
        response.body = "missing inspector file " + name;
        return;
    }
    response.contentType = contentType;
    response.body = std::move(*content);
}

}  // namespace

void add_inspector(DevServer& server) {
    server.addRoute("GET", "/(index\\.html)?", [&server](const Request& request, Response& response) {
        serveFixture(server, "index.html", "text/html; charset=utf-8", request, response);
    });
    server.addRoute("GET", "/inspector\\.js", [&server](const Request& request, Response& response) {
        serveFixture(server, "inspector.js", "application/javascript; charset=utf-8", request, response);
    });
    server.addRoute("GET", "/inspector\\.css", [&server](const Request& request, Response& response) {
        serveFixture(server, "inspector.css", "text/css; charset=utf-8", request, response);
    });
}

}  // namespace devserver::routes
