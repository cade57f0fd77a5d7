// Media files for the SDK's download cache: a plain file, a slow chunked one (readers catch it
// while it downloads; it can also stand for a file larger than a byte limit), a missing one, and
// a partial answer that names its length only through "Content-Range".
#include <algorithm>
#include <memory>
#include <string>

#include "devserver/DevServer.h"

namespace devserver::routes {
namespace {

constexpr const char* kMediaType = "video/mp4";

// Byte i of every media body is i % 251, so that a reader can check any range it reads.
std::string mediaBytes(size_t offset, size_t count) {
    std::string out(count, '\0');
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<char>((offset + i) % 251);
    return out;
}

size_t parseCount(const std::string& text, size_t limit) {
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), ::isdigit)) return 0;
    return std::min<size_t>(std::stoul(text), limit);
}

double parseInterval(const std::optional<std::string>& text) {
    if (!text) return 0.02;
    try {
        return std::clamp(std::stod(*text), 0.0, 60.0);
    } catch (...) {
        return 0.02;
    }
}

}  // namespace

void add_media(DevServer& server) {
    // /media/file/N: N media bytes with Content-Length.
    server.addRoute("GET", R"(/media/file/(\d+))", [](const Request& request, Response& response) {
        response.contentType = kMediaType;
        response.body = mediaBytes(0, parseCount(request.matches[1], 64u << 20));
    });
    // /media/slow/COUNT/SIZE?interval=S: COUNT chunks of SIZE media bytes, chunked, S seconds
    // (default 0.02) between chunks.
    server.addRoute("GET", R"(/media/slow/(\d+)/(\d+))", [](const Request& request, Response& response) {
        const size_t count = parseCount(request.matches[1], 4096);
        const size_t size = parseCount(request.matches[2], 1 << 20);
        const double interval = parseInterval(request.param("interval"));
        auto sent = std::make_shared<size_t>(0);
        response.contentType = kMediaType;
        response.chunked = true;
        response.stream = [count, size, interval, sent](StreamWriter& writer) {
            if (*sent >= count) return false;
            if (*sent > 0 && !writer.wait(interval)) return false;
            if (!writer.write(mediaBytes(*sent * size, size))) return false;
            ++*sent;
            return true;
        };
    });
    server.addRoute("GET", "/media/missing", [](const Request&, Response& response) {
        response.status = 404;
        response.addHeader("X-Media", "missing");
        response.body = "no such media";
    });
    // Bytes 100 to 199 of a 1000-byte file, with no Content-Length: the body ends when the
    // connection closes. With "?names=lower" the range's header name is in lower case, as some
    // servers write their names.
    server.addRoute("GET", "/media/range", [](const Request& request, Response& response) {
        response.status = 206;
        response.contentType = kMediaType;
        response.addHeader(request.param("names") == "lower" ? "content-range" : "Content-Range", "bytes 100-199/1000");
        auto done = std::make_shared<bool>(false);
        response.stream = [done](StreamWriter& writer) {
            if (*done) return false;
            *done = true;
            return writer.write(mediaBytes(100, 100));
        };
    });
}

}  // namespace devserver::routes
