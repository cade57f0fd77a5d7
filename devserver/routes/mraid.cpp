// The MRAID script on the ad static-content host, under the names the SDK and the ad server use:
//   GET /mads/static/mad/sdk/native/production/mraid/v3/mraid_app_banner.js           banners
//   GET /mads/static/mad/sdk/native/production/mraid/v3/mraid_app_expanded_banner.js  the second
//                                                       part of a two-part expand
//   GET /mads/static/mad/sdk/native/production/mraid/v3/mraid_app_interstitial.js     full-screen ads
// All three are the one fixture "mraid/mraid.js"; the script reads its placement from the name
// it was loaded under. The MRAID creatives live beside it in "mraid/creatives/" (served as
// fixtures) and reach the SDK through the ad server's "mraid_*" answers.
#include "devserver/DevServer.h"

namespace devserver::routes {

void add_mraid(DevServer& server) {
    server.addRoute("GET",
                    "/mads/static/mad/sdk/native/production/mraid/v3/"
                    "mraid_app_(banner|expanded_banner|interstitial)\\.js",
                    [&server](const Request& request, Response& response) {
                        auto script = server.fixture("mraid/mraid.js", request);
                        if (!script) {
                            response.status = 500;
                            response.body = "missing MRAID script";
                            return;
                        }
                        response.contentType = "application/javascript; charset=utf-8";
                        response.body = std::move(*script);
                    });
}

}  // namespace devserver::routes
