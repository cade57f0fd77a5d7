// The SDK's native video page on the ad video host:
//   GET /vorov/sdkloader/native_video.html
// It is the fixture "native/native_video.html": it takes a native ad's video description from
// the SDK and plays it through the SDK's own player.
#include "devserver/DevServer.h"

namespace devserver::routes {

void add_native_video(DevServer& server) {
    server.addRoute("GET", "/vorov/sdkloader/native_video\\.html", [&server](const Request& request, Response& response) {
        auto page = server.fixture("native/native_video.html", request);
        if (!page) {
            response.status = 500;
            response.body = "missing native video page";
            return;
        }
        response.contentType = "text/html; charset=utf-8";
        response.body = std::move(*page);
    });
}

}  // namespace devserver::routes
