// Videos for video creatives, made at build time (devserver/videos/):
//   GET /videos/<name>.mp4
// Ranges are answered by the server library, as players ask for them.
#include "devserver/DevServer.h"
#include "devserver/videos/VideoFiles.h"

namespace devserver::routes {

void add_videos(DevServer& server) {
    server.addRoute("GET", R"(/videos/([a-z]+)\.mp4)", [](const Request& request, Response& response) {
        auto bytes = videoFileBytes(request.matches[1]);
        if (!bytes) {
            response.status = 404;
            response.body = "no such video";
            return;
        }
        response.contentType = "video/mp4";
        response.body = std::move(*bytes);
    });
}

}  // namespace devserver::routes
