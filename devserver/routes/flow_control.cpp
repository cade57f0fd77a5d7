// The flow-control impression endpoint: its reply tells the SDK what the impression earned in the
// header "x-vira-ad-event-value".
//   GET /flow-control/impression?reply=value&value=<micros>&currency=<code>&precision=<text>
//       the header holds {"value", "currency", "precision"} as JSON
//   GET /flow-control/impression?reply=empty|malformed|missing
//       an empty header, a header that is not JSON, no header
// Every hit is recorded; GET /flow-control/impressions lists them in arrival order.
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "devserver/DevServer.h"
#include "platform/foundation/Value.h"

namespace devserver::routes {
namespace {

using platform::Value;

struct FlowControlHits {
    std::mutex mutex;
    Value::Array records;
};

constexpr const char* kHeader = "x-vira-ad-event-value";

}  // namespace

void add_flow_control(DevServer& server) {
    auto hits = std::make_shared<FlowControlHits>();
    server.addRoute("GET", "/flow-control/impression", [hits](const Request& request, Response& response) {
        {
            std::lock_guard<std::mutex> lock(hits->mutex);
            hits->records.push_back(request.record());
        }
        response.status = 204;
        const std::string reply = request.param("reply").value_or("missing");
        if (reply == "empty") {
            response.addHeader(kHeader, "");
        } else if (reply == "malformed") {
            response.addHeader(kHeader, "{\"value\": ");
        } else if (reply == "value") {
            const Value fields = Value::dictionary(
                {{"value", Value(static_cast<int64_t>(std::strtoll(request.param("value").value_or("0").c_str(), nullptr, 10)))},
                 {"currency", Value(request.param("currency").value_or("USD"))},
                 {"precision", Value(request.param("precision").value_or("PRECISE"))}});
            response.addHeader(kHeader, fields.toJSON());
        } else if (reply != "missing") {
            response.status = 400;
            response.body = "unknown reply";
        }
    });
    server.addRoute("GET", "/flow-control/impressions", [hits](const Request&, Response& response) {
        std::lock_guard<std::mutex> lock(hits->mutex);
        response.setJSON(Value(hits->records).toJSON());
    });
}

}  // namespace devserver::routes
