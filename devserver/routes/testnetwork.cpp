// The test network, a second ad network that mediation reaches through its adapter:
//   GET  /testnetwork/ad?unit=U                   its ad for the unit (JSON, see TestNetworkServer.h)
//   GET  /testnetwork/native?unit=U               its native ad for the unit (JSON, same file)
//   GET  /testnetwork/image/icon.png, main.png    the native ad's pictures: 64x64 of #1d4ed8 and
//                                                 240x120 of #c2410c
//   POST /testnetwork/bid/check {"token"}         whether a bidding token is one of its own
//   GET  /testnetwork/impression?unit=U, /testnetwork/click?unit=U   pings, recorded
// Controls for tests:
//   POST /testnetwork/control/unit {"unit", "answer": "ad"|"no_fill"|"error"}
//   POST /testnetwork/control/mediation {"initializer_settings", "ad_unit_id_settings",
//        "signal_adapters", "adapter_settings"}: entries the application settings answer carries
//   GET  /testnetwork/control/pings               the pings, in arrival order
//   POST /testnetwork/control/reset
// Never answering and answering late are the devserver's faults on any of these routes.
#include "devserver/DevServer.h"
#include "devserver/radio/PNGImage.h"
#include "devserver/testnetwork/TestNetworkServer.h"

namespace devserver::routes {
namespace {

using platform::Value;

void answerResult(Response& response, const platform::Result<bool>& result) {
    if (result) {
        response.setJSON("{}");
    } else {
        response.setJSON(Value::dictionary({{"error", Value(result.error().localizedDescription())}}).toJSON(), 400);
    }
}

}  // namespace

void add_testnetwork(DevServer& server) {
    testnetwork::TestNetworkServer& network = testnetwork::serverFor(&server);
    using AdForUnit = std::optional<Value> (testnetwork::TestNetworkServer::*)(const std::string&, const std::string&,
                                                                               int&) const;
    const std::pair<const char*, AdForUnit> adRoutes[] = {
        {"/testnetwork/ad", &testnetwork::TestNetworkServer::adForUnit},
        {"/testnetwork/native", &testnetwork::TestNetworkServer::nativeAdForUnit},
    };
    for (const auto& route : adRoutes) {
        server.addRoute("GET", route.first, [&network, adForUnit = route.second](const Request& request, Response& response) {
            auto unit = request.param("unit");
            if (!unit || unit->empty()) return response.setJSON(R"({"error":"missing unit"})", 400);
            int status = 200;
            auto ad = (network.*adForUnit)(*unit, request.baseURL, status);
            if (!ad) {
                response.status = status;
                response.body.clear();
                return;
            }
            response.setJSON(ad->toJSON());
        });
    }
    server.addRoute("GET", R"(/testnetwork/image/(icon|main)\.png)", [](const Request& request, Response& response) {
        const bool icon = request.matches[1] == "icon";
        const auto png = icon ? solidPNG(64, 64, {0x1d, 0x4e, 0xd8}) : solidPNG(240, 120, {0xc2, 0x41, 0x0c});
        response.contentType = "image/png";
        response.body.assign(png.begin(), png.end());
    });
    server.addRoute("POST", "/testnetwork/bid/check", [](const Request& request, Response& response) {
        auto body = Value::fromJSON(request.body);
        const Value* token = body && body->isDictionary() ? body->find("token") : nullptr;
        if (!token || !token->isString()) return response.setJSON(R"({"error":"missing token"})", 400);
        response.setJSON(testnetwork::TestNetworkServer::checkToken(*token->asString()).toJSON());
    });
    for (const char* ping : {"/testnetwork/impression", "/testnetwork/click"}) {
        server.addRoute("GET", ping, [&network](const Request& request, Response& response) {
            network.recordPing(request.record());
            response.body.clear();
        });
    }
    server.addRoute("POST", "/testnetwork/control/unit", [&network](const Request& request, Response& response) {
        answerResult(response, network.applyUnitRequest(request.body));
    });
    server.addRoute("POST", "/testnetwork/control/mediation", [&network](const Request& request, Response& response) {
        answerResult(response, network.applyMediationRequest(request.body));
    });
    server.addRoute("GET", "/testnetwork/control/pings", [&network](const Request&, Response& response) {
        response.setJSON(Value(network.pings()).toJSON());
    });
    server.addRoute("POST", "/testnetwork/control/reset", [&network](const Request&, Response& response) {
        network.reset();
        response.setJSON("{}");
    });
}

}  // namespace devserver::routes
