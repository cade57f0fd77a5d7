// Routes that exercise the URL session itself: redirect chains, cookies, echo, status codes,
// chunked and large bodies (with Range), and an endless paced stream.
#include <algorithm>
#include <string>

#include "devserver/DevServer.h"
#include "platform/foundation/Value.h"

namespace devserver::routes {
namespace {

using platform::Value;

constexpr size_t kMaxBytes = 64u << 20;

// Byte i of every generated body is i % 251, so that a client can check any range.
std::string patternBytes(size_t offset, size_t count) {
    std::string out(count, '\0');
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<char>((offset + i) % 251);
    return out;
}

size_t parseSize(const std::string& text, size_t fallback) {
    if (text.empty() || text.size() > 12 || !std::all_of(text.begin(), text.end(), ::isdigit)) return fallback;
    return static_cast<size_t>(std::stoull(text));
}

double parseSeconds(const std::optional<std::string>& text, double fallback) {
    if (!text) return fallback;
    try {
        return std::clamp(std::stod(*text), 0.0, 60.0);
    } catch (...) {
        return fallback;
    }
}

}  // namespace

void add_url_session(DevServer& server) {
    // /redirect/N answers 302 (or ?code=) to /redirect/N-1 until /redirect/0 says "done".
    for (const char* method : {"GET", "POST", "PUT"}) {
        server.addRoute(method, R"(/redirect/(\d+))", [](const Request& request, Response& response) {
            const size_t remaining = parseSize(request.matches[1], 0);
            if (remaining == 0) {
                response.setJSON(request.record().toJSON());
                return;
            }
            const std::string code = request.param("code").value_or("302");
            response.status = static_cast<int>(std::clamp<size_t>(parseSize(code, 302), 300, 399));
            std::string location = "/redirect/" + std::to_string(remaining - 1);
            if (!request.query.empty()) location += "?" + request.query;
            response.addHeader("Location", location);
            response.body = "redirecting";
        });
    }
    // /redirect-to?url=U answers 302 (or ?code=) to U, whatever it is.
    server.addRoute("GET", "/redirect-to", [](const Request& request, Response& response) {
        const std::string code = request.param("code").value_or("302");
        response.status = static_cast<int>(std::clamp<size_t>(parseSize(code, 302), 300, 399));
        response.addHeader("Location", request.param("url").value_or("/"));
        response.body = "redirecting";
    });
    // /cookies/set?a=1&b=2 sets each pair as a cookie for the whole server.
    server.addRoute("GET", "/cookies/set", [](const Request& request, Response& response) {
        for (const auto& [name, value] : request.params) response.addHeader("Set-Cookie", name + "=" + value + "; Path=/");
        response.body = "set";
    });
    // /cookies/delete?a expires the cookie a.
    server.addRoute("GET", "/cookies/delete", [](const Request& request, Response& response) {
        for (const auto& entry : request.params) response.addHeader("Set-Cookie", entry.first + "=; Path=/; Max-Age=0");
        response.body = "deleted";
    });
    // /cookies answers {"cookie": the Cookie field received, or null}.
    server.addRoute("GET", "/cookies", [](const Request& request, Response& response) {
        auto cookie = request.header("Cookie");
        response.setJSON(Value::dictionary({{"cookie", cookie ? Value(*cookie) : Value()}}).toJSON());
    });
    for (const char* method : {"GET", "POST", "PUT", "DELETE", "PATCH"}) {
        server.addRoute(method, "/echo", [](const Request& request, Response& response) {
            response.setJSON(request.record().toJSON());
        });
    }
    // /status/N answers with status N.
    server.addRoute("GET", R"(/status/(\d{3}))", [](const Request& request, Response& response) {
        response.status = static_cast<int>(parseSize(request.matches[1], 500));
        response.body = "status " + request.matches[1];
    });
    // /headers?Name=Value answers with those response header fields.
    server.addRoute("GET", "/headers", [](const Request& request, Response& response) {
        for (const auto& [name, value] : request.params) response.addHeader(name, value);
        response.body = "headers";
    });
    // /bytes/N: N pattern bytes with Content-Length; Range requests get 206 and the range.
    server.addRoute("GET", R"(/bytes/(\d+))", [](const Request& request, Response& response) {
        const size_t count = std::min(parseSize(request.matches[1], 0), kMaxBytes);
        response.contentType = "application/octet-stream";
        response.body = patternBytes(0, count);
    });
    // /chunked/COUNT/SIZE: COUNT chunks of SIZE pattern bytes, chunked transfer encoding.
    server.addRoute("GET", R"(/chunked/(\d+)/(\d+))", [](const Request& request, Response& response) {
        const size_t count = std::min<size_t>(parseSize(request.matches[1], 0), 4096);
        const size_t size = std::min<size_t>(parseSize(request.matches[2], 0), 1 << 20);
        auto sent = std::make_shared<size_t>(0);
        response.contentType = "application/octet-stream";
        response.chunked = true;
        response.stream = [count, size, sent](StreamWriter& writer) {
            if (*sent >= count) return false;
            if (!writer.write(patternBytes(*sent * size, size))) return false;
            ++*sent;
            return true;
        };
    });
    // /stream?chunk=N&interval=S: an endless body of N-byte pattern chunks every S seconds,
    // until the client leaves; any other query pair becomes a response header field
    // (e.g. icy-metaint=16000).
    server.addRoute("GET", "/stream", [](const Request& request, Response& response) {
        const size_t chunk = std::clamp<size_t>(parseSize(request.param("chunk").value_or(""), 4096), 1, 1 << 20);
        const double interval = parseSeconds(request.param("interval"), 0.05);
        for (const auto& [name, value] : request.params) {
            if (name != "chunk" && name != "interval") response.addHeader(name, value);
        }
        response.contentType = "audio/mpeg";
        auto offset = std::make_shared<size_t>(0);
        response.stream = [chunk, interval, offset](StreamWriter& writer) {
            if (*offset > 0 && !writer.wait(interval)) return false;
            if (!writer.write(patternBytes(*offset, chunk))) return false;
            *offset += chunk;
            return true;
        };
    });
}

}  // namespace devserver::routes
