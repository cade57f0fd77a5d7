/*
 * Lets another process inspect and steer a running DevServer: it reports the addresses and the
 * request log, and sets or clears faults. handleControlRequest tries path and method pairs in turn
 * and returns at the first match, so a known path with the wrong method ends in the 404 at the
 * bottom. A fault is checked completely before setFault(), so a rejected request leaves the faults
 * already set untouched.
 */
#include "devserver/ControlRoutes.h"

#include <algorithm>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace devserver {
namespace {

// The largest body a padding fault makes: enough to exceed any client's limit.
constexpr int64_t kMaxPaddedBody = int64_t{256} << 20;

using platform::Value;

Value headersValue(const platform::HTTPHeaderFields& headers) {
    Value::Dictionary out;
    for (const auto& [name, value] : headers) out[name] = Value(value);
    return Value(std::move(out));
}

// Only fills in the answer; the caller has to return, which the "return badRequest(...)" form does
// in one step.
void badRequest(Response& response, const std::string& reason) {
    response.setJSON(Value::dictionary({{"error", Value(reason)}}).toJSON(), 400);
}

}  // namespace

void handleControlRequest(DevServer& server, const Request& request, Response& response) {
    const std::string& path = request.path;
    if (path == "/_control/info" && request.method == "GET") {
        response.setJSON(Value::dictionary({{"baseURL", Value(server.baseURL())},
                                            {"tlsBaseURL", Value(server.tlsBaseURL())}})
                             .toJSON());
        return;
    }
    if (path == "/_control/log" && request.method == "GET") {
        Value::Array entries;
        // requests() returns a copy, so the server's lock is not held while the log is turned into
        // JSON.
        for (const auto& entry : server.requests()) {
            entries.push_back(Value::dictionary({{"method", Value(entry.method)},
                                                 {"path", Value(entry.path)},
                                                 {"query", Value(entry.query)},
                                                 {"headers", headersValue(entry.headers)},
                                                 {"body", Value(entry.body)},
                                                 {"tls", Value(entry.tls)}}));
        }
        response.setJSON(Value(std::move(entries)).toJSON());
        return;
    }
    if (path == "/_control/log/clear" && request.method == "POST") {
        server.clearLog();
        response.setJSON("{}");
        return;
    }
    if (path == "/_control/faults/clear" && request.method == "POST") {
        // An empty body counts as "{}". Without a string under "path", every fault is cleared, and
        // a body that does not parse ends there too.
        auto parsed = Value::fromJSON(request.body.empty() ? "{}" : request.body);
        const Value* target = parsed ? parsed->find("path") : nullptr;
        if (target && target->isString()) {
            server.clearFault(*target->asString());
        } else {
            server.clearFaults();
        }
        response.setJSON("{}");
        return;
    }
    if (path == "/_control/fault" && request.method == "POST") {
        auto parsed = Value::fromJSON(request.body);
        if (!parsed || !parsed->isDictionary()) return badRequest(response, "body must be a JSON object");
        const Value& fields = *parsed;
        const Value* target = fields.find("path");
        if (!target || !target->isString() || target->asString()->empty()) {
            return badRequest(response, "\"path\" is required");
        }
        Fault fault;
        // A field that is absent or not a number gives null, and the default in Fault stays.
        auto number = [&fields](const char* key) -> const Value* {
            const Value* v = fields.find(key);
            return v && v->isNumber() ? v : nullptr;
        };
        if (auto v = number("delay")) fault.delay = std::max(0.0, v->doubleValue());
        if (auto v = number("status")) {
            const int64_t status = v->integerValue();
            if (status < 100 || status > 599) return badRequest(response, "\"status\" must be 100-599");
            fault.status = static_cast<int>(status);
        }
        if (auto v = fields.find("malformedBody")) fault.malformedBody = v->boolValue();
        // Negative numbers are raised to 0 before the cast, because -1 as a size_t would become a
        // huge count. For dropAfterBytes 0 is a real setting: the body is cut before its first
        // byte.
        if (auto v = number("dropAfterBytes")) fault.dropAfterBytes = static_cast<size_t>(std::max<int64_t>(0, v->integerValue()));
        if (auto v = number("dripBytes")) fault.dripBytes = static_cast<size_t>(std::max<int64_t>(0, v->integerValue()));
        if (auto v = number("dripInterval")) fault.dripInterval = std::max(0.0, v->doubleValue());
        if (auto v = fields.find("neverAnswer")) fault.neverAnswer = v->boolValue();
        if (auto v = number("padBodyTo")) {
            // A request for 300 MiB is cut to 256 MiB, and a negative size becomes 0, which pads
            // nothing.
            fault.padBodyTo = static_cast<size_t>(std::clamp<int64_t>(v->integerValue(), 0, kMaxPaddedBody));
        }
        if (auto v = number("times")) fault.times = static_cast<int>(v->integerValue());
        // takeFault() counts down only positive values, so 0 would last until cleared, just as a
        // negative number does.
        if (fault.times == 0) return badRequest(response, "\"times\" must not be 0");
        // Replaces a fault already set for this path as a whole; fields are not merged.
        server.setFault(*target->asString(), fault);
        response.setJSON("{}");
        return;
    }
    response.setJSON(Value::dictionary({{"error", Value("no such control")}}).toJSON(), 404);
}

}  // namespace devserver
