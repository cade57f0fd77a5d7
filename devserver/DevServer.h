#pragma once
// The local backend: an HTTP and an HTTPS server on 127.0.0.1 that stands in for every outside
// server. Tests run one in-process (free ports by default); the `devserver` program runs one as
// a process.
//
// What it gives:
//  - Routes: addRoute(method, pattern, handler). The pattern is an ECMAScript regular
//    expression matched against the whole decoded path; capture groups are in Request::matches.
//    Routes are tried in the order they were added; the first match answers.
//  - Fixtures: files under the fixtures folder (devserver/fixtures/) are served at
//    "/fixtures/<path>", and routes read them with fixture(). In text fixtures "{{BASE_URL}}"
//    becomes the address of the server the request came in on, "{{HTTP_BASE_URL}}" and
//    "{{HTTPS_BASE_URL}}" the two listening addresses, so documents carry the real address.
//  - A request log (method, path, query, headers, body) of everything except /_control/.
//  - Faults per path (setFault): delay, status code, malformed body, connection dropped
//    mid-body, slow drip, never answering; on every route, streamed bodies (the live stream)
//    included. Other processes use the same controls through "/_control/" (see
//    ControlRoutes.cpp).
//
// How a feature adds routes: write devserver/routes/<name>.cpp defining
//     namespace devserver::routes { void add_<name>(DevServer& server) { server.addRoute(...); } }
// The build finds every file there and calls each add_<name> (in file-name order) from
// registerAllRoutes(), which every DevServer runs on construction. A feature with helper code
// of its own keeps it in devserver/<feature>/ with a CMakeLists.txt that defines the library
// devserver_<feature>; devserver_lib links it.
//
// Threading: handlers run on the server's worker threads (up to Options::threads requests at
// once, enough for several long-lived streams), possibly concurrently; everything else may be
// called from any thread. stop() (or the destructor) wakes every delayed, dripping or
// never-answering request and waits for the workers.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/net/HTTPHeaderFields.h"

namespace devserver {

struct Request {
    std::string method;
    std::string path;   // decoded
    std::string query;  // as sent, without "?"
    std::multimap<std::string, std::string> params;  // decoded query parameters
    platform::HTTPHeaderFields headers;              // repeated fields joined with ", "
    std::string body;
    std::vector<std::string> matches;  // [0] the whole path, then the pattern's groups
    bool tls = false;
    std::string baseURL;  // "http://127.0.0.1:N" or "https://127.0.0.1:M", as received

    std::optional<std::string> header(std::string_view name) const;
    std::optional<std::string> param(const std::string& name) const;
    // What routes echo or record: method, path, query, headers, body and tls.
    platform::Value record() const;
};

// Writes a body produced over time (a live stream).
class StreamWriter {
public:
    virtual ~StreamWriter() = default;
    // False once the client has gone.
    virtual bool write(std::string_view bytes) = 0;
    // Waits up to `seconds` (real time); false when the server is stopping.
    virtual bool wait(double seconds) = 0;
};

struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // in order; repeats allowed
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    // When set, the body is produced by calling `stream` again and again until it returns
    // false; without Content-Length (the connection closes at the end) or chunked.
    std::function<bool(StreamWriter&)> stream;
    bool chunked = false;

    void addHeader(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
    void setJSON(std::string json, int statusCode = 200);
};

// A streamed body has no full length: dropped, it closes after N bytes; malformed, it is half of
// its first piece followed by the garbage, and ends there.
struct Fault {
    double delay = 0;                      // seconds before answering
    std::optional<int> status;             // answer with this status (and a short body)
    bool malformedBody = false;            // cut the body in half and append garbage
    std::optional<size_t> dropAfterBytes;  // announce the full length, close after N bytes
    size_t dripBytes = 0;                  // with dripInterval: send N bytes per interval
    double dripInterval = 0;
    bool neverAnswer = false;              // hold the request until the server stops
    size_t padBodyTo = 0;                  // append spaces to a whole body until it is N bytes
    int times = -1;                        // requests it applies to; -1: until cleared
};

struct LoggedRequest {
    std::string method;
    std::string path;
    std::string query;
    platform::HTTPHeaderFields headers;
    std::string body;
    bool tls = false;
    std::chrono::steady_clock::time_point receivedAt;  // when its head and body had arrived
};

class DevServer {
public:
    using Handler = std::function<void(const Request&, Response&)>;

    struct Options {
        int port = 0;     // 0: a free port
        int tlsPort = 0;  // 0: a free port; -1: no HTTPS server
        std::string fixturesDir;  // default: the source tree's devserver/fixtures
        std::string certificateFile;  // default: the build's development server certificate
        std::string privateKeyFile;
        int threads = 64;
        int keepAliveSeconds = 2;  // how long an idle connection waits for another request
        bool registerRoutes = true;  // run registerAllRoutes()
        bool everyoneInEEA = false;  // the consent service takes every request as from the EEA
    };

    DevServer();
    explicit DevServer(Options options);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Binds 127.0.0.1 and starts serving; false (with a message on stderr) when it cannot.
    bool start();
    void stop();

    int port() const;
    int tlsPort() const;
    std::string baseURL() const;     // "http://127.0.0.1:N"
    std::string tlsBaseURL() const;  // "https://127.0.0.1:M"

    void addRoute(std::string method, std::string pattern, Handler handler);

    // A fixture file's content with the address placeholders filled in for `request`;
    // nullopt when missing or outside the folder.
    std::optional<std::string> fixture(std::string_view relativePath, const Request& request) const;
    const std::string& fixturesDir() const;
    bool everyoneInEEA() const;

    void setFault(std::string path, Fault fault);
    void clearFault(const std::string& path);
    void clearFaults();

    std::vector<LoggedRequest> requests() const;
    std::vector<LoggedRequest> requests(std::string_view path) const;
    size_t requestCount(std::string_view path) const;
    void clearLog();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Registers every route module of devserver/routes/ (generated by the build).
void registerAllRoutes(DevServer& server);

// Default locations baked in by the build.
std::string defaultFixturesDir();
std::string defaultCertificateFile();
std::string defaultPrivateKeyFile();
std::string developmentCAFile();
// The authority's private key, in the build folder only (never in a bundle): tests sign
// certificates of their own with it.
std::string developmentCAKeyFile();

}  // namespace devserver
