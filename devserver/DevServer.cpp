#include "devserver/DevServer.h"

#include <httplib.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "devserver/ControlRoutes.h"

namespace devserver {
namespace {

// Connections waiting to be accepted; beyond this the kernel drops new ones.
constexpr int kListenBacklog = SOMAXCONN;

// What a malformed body ends with, after the first half of what it should have been.
constexpr std::string_view kMalformedTail = "\x01<<malformed";

// The server library's idle connections wait out their keep-alive time even after the server
// stops, so stopping would take that long whenever a client (a web engine's pool) keeps one open.
// Shutting down every socket of this process bound to one of the server's ports ends those
// waits at once; the listening sockets are closed by then, and client sockets of this process
// are bound to other (ephemeral) ports. Other threads open and close descriptors meanwhile, so
// each one is checked and shut down through a duplicate: both act on the same socket even if
// the number is closed and reused in between.
void shutDownAcceptedConnections(int httpPort, int tlsPort) {
    // Where this folder cannot be opened nothing is shut down, and stopping merely takes as long
    // as the idle connections wait.
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return;
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        // Passes over "." and "..", which are not numbers, and the descriptor this loop itself
        // reads the folder through.
        if (end == entry->d_name || *end != '\0' || number == ::dirfd(folder)) continue;
        const int fd = ::fcntl(static_cast<int>(number), F_DUPFD_CLOEXEC, 0);
        // The descriptor was closed since the folder was read, or no duplicate could be made.
        if (fd < 0) continue;
        struct stat status {};
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode) &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.ss_family == AF_INET) {
            const int port = ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
            // Shutdown acts on the socket behind all its descriptors, so the library's own one
            // sees the end, while the close below releases only the duplicate. A tlsPort of -1
            // matches no socket.
            if (port == httpPort || port == tlsPort) ::shutdown(fd, SHUT_RDWR);
        }
        ::close(fd);
    }
    ::closedir(folder);
}

// Kept behind a shared pointer, so serve() can go on using a route after it has released the lock
// on the list.
struct Route {
    std::string method;
    std::regex pattern;
    DevServer::Handler handler;
};

// Decides whether fixture() fills in the address placeholders. The comparison is case-sensitive,
// so "page.HTML" is sent byte for byte.
bool isTextFile(const std::filesystem::path& path) {
    static const char* kText[] = {".json", ".html", ".htm", ".js", ".txt", ".xml", ".css", ".m3u", ".pls", ".vtt"};
    const std::string ext = path.extension().string();
    for (const char* t : kText) {
        if (ext == t) return true;
    }
    return false;
}

// Also case-sensitive, and separate from the list above: a ".vtt" file gets its placeholders
// filled in but goes out as application/octet-stream.
std::string contentTypeFor(const std::filesystem::path& path) {
    const std::string ext = path.extension().string();
    if (ext == ".json") return "application/json";
    if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
    if (ext == ".js") return "application/javascript";
    if (ext == ".css") return "text/css";
    if (ext == ".xml") return "application/xml";
    if (ext == ".txt") return "text/plain; charset=utf-8";
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".mp3") return "audio/mpeg";
    if (ext == ".mp4") return "video/mp4";
    return "application/octet-stream";
}

void replaceAll(std::string& text, std::string_view from, const std::string& to) {
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Continues behind the inserted text, so a replacement that contains the searched text is
        // not replaced again. The searched text must not be empty, since that would match at every
        // position and never end.
        pos += to.size();
    }
}

}  // namespace

platform::Value Request::record() const {
    platform::Value::Dictionary fields;
    for (const auto& [name, value] : headers) fields[name] = platform::Value(value);
    return platform::Value::dictionary({{"method", platform::Value(method)},
                                        {"path", platform::Value(path)},
                                        {"query", platform::Value(query)},
                                        {"headers", platform::Value(std::move(fields))},
                                        {"body", platform::Value(body)},
                                        {"tls", platform::Value(tls)}});
}

std::optional<std::string> Request::header(std::string_view name) const {
    const std::string* value = platform::headerValue(headers, name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::optional<std::string> Request::param(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// Leaves the stream alone: if a handler has set one, write() sends the stream and not this body.
void Response::setJSON(std::string json, int statusCode) {
    status = statusCode;
    contentType = "application/json";
    body = std::move(json);
}

struct DevServer::Impl {
    DevServer* owner = nullptr;
    Options options;
    std::unique_ptr<httplib::Server> http;
    std::unique_ptr<httplib::SSLServer> https;
    std::thread httpThread;
    std::thread httpsThread;
    int port = 0;
    int tlsPort = 0;

    // Guards routes, faults and log. It is not recursive, so code that holds it must not call the
    // server's public methods that lock it.
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Route>> routes;
    std::map<std::string, Fault> faults;
    std::vector<LoggedRequest> log;

    // Separate from the mutex above, so that a request waiting out a delay does not block others
    // from being logged or routed.
    std::mutex stopMutex;
    std::condition_variable stopCondition;
    bool stopping = false;

    // False when the server is stopping.
    bool wait(double seconds) {
        std::unique_lock<std::mutex> lock(stopMutex);
        if (seconds <= 0) return !stopping;
        // Sleeps for the whole time unless stop() sets the flag and notifies; the predicate keeps
        // a spurious wake-up from ending the wait early.
        stopCondition.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping; });
        return !stopping;
    }
    void waitUntilStopping() {
        std::unique_lock<std::mutex> lock(stopMutex);
        stopCondition.wait(lock, [this] { return stopping; });
    }
    bool isStopping() {
        std::lock_guard<std::mutex> lock(stopMutex);
        return stopping;
    }

    // Hands out a copy and counts down under the same lock, so two requests cannot share one use.
    // With times 2, the first request leaves 1, the second reaches 0 and erases the entry, and the
    // third finds no fault. The path must match exactly.
    std::optional<Fault> takeFault(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = faults.find(path);
        if (it == faults.end()) return std::nullopt;
        Fault fault = it->second;
        if (it->second.times > 0 && --it->second.times == 0) faults.erase(it);
        return fault;
    }

    void serve(const httplib::Request& in, httplib::Response& out, bool tls);
    void write(Response& response, const std::optional<Fault>& fault, httplib::Response& out);
};

// Remembers a failed write: later writes return false without touching the sink, and the provider
// asks ok() to tell a lost connection from a producer that has finished.
class SinkWriter final : public StreamWriter {
public:
    SinkWriter(httplib::DataSink& sink, DevServer::Impl& impl) : sink_(sink), impl_(impl) {}
    bool write(std::string_view bytes) override {
        if (!ok_) return false;
        if (bytes.empty()) return true;
        ok_ = sink_.write(bytes.data(), bytes.size());
        return ok_;
    }
    bool wait(double seconds) override { return impl_.wait(seconds); }
    bool ok() const { return ok_; }

private:
    httplib::DataSink& sink_;
    DevServer::Impl& impl_;
    bool ok_ = true;
};

// A scripted fault on a body produced over time, kept across the producer's calls: a drop closes
// the connection once N bytes are out, a drip sends at most N bytes per interval, and a
// malformed stream is half of its first piece, garbage, and its end.
struct StreamFault {
    Fault fault;
    size_t sent = 0;
    bool ended = false;    // nothing more is sent
    bool dropped = false;  // and the connection closes without a proper end
};

// Sits between a producer and the real writer. A new one is made for each provider call, so
// whatever must last across calls lives in StreamFault. A false result from write() tells the
// producer to stop.
class FaultingWriter final : public StreamWriter {
public:
    FaultingWriter(StreamWriter& inner, StreamFault& state) : inner_(inner), state_(state) {}
    bool write(std::string_view bytes) override {
        if (state_.ended) return false;
        const Fault& fault = state_.fault;
        if (fault.malformedBody) {
            state_.ended = true;
            // A first piece of 10 bytes goes out as its first 5 bytes followed by the garbage
            // tail.
            if (inner_.write(bytes.substr(0, bytes.size() / 2))) inner_.write(kMalformedTail);
            return false;
        }
        bool dropNow = false;
        // Compares with what is still allowed: with a limit of 10 and 6 bytes sent, a write of 8
        // is cut to 4 and then ends the stream. Reaching the limit exactly ends it as well, so
        // sent never passes the limit and the subtraction cannot wrap.
        if (fault.dropAfterBytes && bytes.size() >= *fault.dropAfterBytes - state_.sent) {
            bytes = bytes.substr(0, *fault.dropAfterBytes - state_.sent);
            dropNow = true;
        }
        const bool drip = fault.dripBytes > 0 && fault.dripInterval > 0;
        // Without a drip the whole write is one piece; the minimum of 1 keeps the step from being
        // zero.
        const size_t step = drip ? fault.dripBytes : std::max<size_t>(bytes.size(), 1);
        for (size_t offset = 0; offset < bytes.size(); offset += step) {
            // The pause depends on the bytes sent over the whole stream, so only its very first
            // piece goes out at once. With dripBytes 4, an opening write of 10 bytes goes out as
            // 4, 4 and 2 with two pauses, and the next write begins with a pause.
            if (drip && state_.sent > 0 && !inner_.wait(fault.dripInterval)) return false;
            const std::string_view piece = bytes.substr(offset, step);
            if (!inner_.write(piece)) return false;
            state_.sent += piece.size();
        }
        if (dropNow) {
            state_.ended = state_.dropped = true;
            return false;
        }
        return true;
    }
    bool wait(double seconds) override { return inner_.wait(seconds); }

private:
    StreamWriter& inner_;
    StreamFault& state_;
};

// Runs on a pool thread for each request, possibly several at once. The order matters: control
// requests leave before the log and the faults, logging comes before a fault can hold the request
// back, and the handler runs only after any delay.
void DevServer::Impl::serve(const httplib::Request& in, httplib::Response& out, bool tls) {
    Request request;
    request.method = in.method;
    request.path = in.path;
    // Taken from the raw target, so the query stays as the client sent it, while params holds the
    // parsed pairs.
    const size_t question = in.target.find('?');
    if (question != std::string::npos) request.query = in.target.substr(question + 1);
    for (const auto& [name, value] : in.params) request.params.emplace(name, value);
    for (const auto& [name, value] : in.headers) {
        // The server library files connection details among the header fields.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
        auto it = request.headers.find(name);
        if (it == request.headers.end()) {
            request.headers.emplace(name, value);
        } else {
            // A header sent on several lines becomes one value: "a" and then "b" are kept as "a,
            // b".
            it->second += ", " + value;
        }
    }
    request.body = in.body;
    request.tls = tls;
    request.baseURL = tls ? owner->tlsBaseURL() : owner->baseURL();

    Response response;
    // Answered without taking a fault, so a fault set on a control path cannot lock the controls
    // out.
    if (request.path.rfind("/_control/", 0) == 0) {
        handleControlRequest(*owner, request, response);
        write(response, std::nullopt, out);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back({request.method, request.path, request.query, request.headers, request.body, tls,
                       std::chrono::steady_clock::now()});
    }
    const auto fault = takeFault(request.path);
    if (fault && fault->neverAnswer) {
        // Keeps a pool thread busy until the server stops, so each request held here leaves one
        // thread fewer for the others.
        waitUntilStopping();
        out.status = 503;
        return;
    }
    if (fault && fault->delay > 0 && !wait(fault->delay)) {
        out.status = 503;
        return;
    }

    std::shared_ptr<Route> route;
    {
        // Held only for the search. The handler runs after the release, so it may call addRoute()
        // or setFault() on the same server without deadlock.
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& candidate : routes) {
            // A GET route also answers HEAD; the request keeps its own method, so the handler can
            // tell the two apart.
            if (candidate->method != request.method && !(candidate->method == "GET" && request.method == "HEAD")) {
                continue;
            }
            std::smatch match;
            // The pattern has to cover the whole path, and the first matching route in order of
            // registration wins. matches[0] is the full path and the capture groups follow from
            // index 1.
            if (std::regex_match(request.path, match, candidate->pattern)) {
                route = candidate;
                for (const auto& group : match) request.matches.push_back(group.str());
                break;
            }
        }
    }
    if (route) {
        route->handler(request, response);
    } else if (request.path.rfind("/fixtures/", 0) == 0 && (request.method == "GET" || request.method == "HEAD")) {
        // 10 is the length of "/fixtures/": "/fixtures/a/b.json" gives "a/b.json".
        const std::string relative = request.path.substr(10);
        if (auto content = owner->fixture(relative, request)) {
            response.contentType = contentTypeFor(relative);
            response.body = std::move(*content);
        } else {
            response.status = 404;
            response.body = "not found";
        }
    } else {
        response.status = 404;
        response.body = "not found";
    }
    write(response, fault, out);
}

// Applies the body faults in a fixed order, each to the result of the one before, and then sends
// by one of three ways: a stream from the producer, a fixed body cut or slowed by a provider, or
// plain content.
void DevServer::Impl::write(Response& response, const std::optional<Fault>& fault, httplib::Response& out) {
    // Replaces the handler's answer and drops its stream, so the faults below work on this text.
    // Status 500 together with a malformed body sends "fault: s", the first 8 of 17 characters,
    // and the garbage tail.
    if (fault && fault->status) {
        response.status = *fault->status;
        response.body = "fault: status " + std::to_string(*fault->status);
        response.contentType = "text/plain; charset=utf-8";
        response.stream = nullptr;
    }
    if (fault && fault->malformedBody && !response.stream) {
        response.body = response.body.substr(0, response.body.size() / 2) + std::string(kMalformedTail);
    }
    // Only ever lengthens the body, with spaces; a target no larger than the body changes nothing.
    if (fault && fault->padBodyTo > response.body.size() && !response.stream) response.body.resize(fault->padBodyTo, ' ');
    // These statuses never carry a body; bytes sent anyway would corrupt the next exchange.
    if (response.status == 204 || response.status == 304 || response.status < 200) {
        response.body.clear();
        response.stream = nullptr;
    }
    // Left unset for 200, the server library answers a Range request with 206 and the range.
    if (response.status != 200 || response.stream) out.status = response.status;
    std::string contentType = response.contentType;
    for (const auto& [name, value] : response.headers) {
        // Looks the name up in a one-entry header list so that it is compared just as other header
        // lookups are. The value goes out through the content type argument instead, which avoids
        // sending the header twice.
        if (platform::headerValue(platform::HTTPHeaderFields{{name, ""}}, "Content-Type")) {
            contentType = value;
        } else {
            out.headers.emplace(name, value);
        }
    }
    if (response.stream) {
        auto producer = response.stream;
        // The library calls the provider repeatedly after write() has returned, so the progress of
        // the fault has to be shared with the closure and outlive this call.
        auto streamFault = fault ? std::make_shared<StreamFault>(StreamFault{*fault}) : nullptr;
        const bool chunked = response.chunked;
        auto provider = [this, producer, streamFault, chunked](size_t, httplib::DataSink& sink) {
            if (isStopping()) return false;
            SinkWriter sinkWriter(sink, *this);
            bool more = true;
            if (streamFault) {
                FaultingWriter writer(sinkWriter, *streamFault);
                more = producer(writer) && !streamFault->ended;
                // Returning false makes the library give up on the connection, so the client sees
                // the body break off without its proper end.
                if (streamFault->dropped) return false;
            } else {
                more = producer(sinkWriter);
            }
            if (!sinkWriter.ok()) return false;
            if (more) return true;
            // Without a length only the closing connection ends the body, and the server
            // library closes it only when the provider gives up; it would otherwise wait for
            // another request while the client waits for the end.
            if (!chunked) return false;
            sink.done();
            return true;
        };
        if (response.chunked) {
            out.set_chunked_content_provider(contentType, provider);
        } else {
            // Tells the client that the end of the connection is the end of the body, since no
            // length is announced.
            out.set_header("Connection", "close");
            out.set_content_provider(contentType, provider);
        }
        return;
    }
    // The provider is registered with the full body size, so a dropped answer delivers fewer bytes
    // than announced and the client can notice. A body of 100 bytes with a drop at 30 and a drip
    // of 20 sends 20 bytes, pauses, sends 10, pauses once more and then breaks off.
    const bool drop = fault && fault->dropAfterBytes;
    const bool drip = fault && fault->dripBytes > 0 && fault->dripInterval > 0;
    if (drop || drip) {
        auto body = std::make_shared<std::string>(std::move(response.body));
        // A drop point beyond the end is brought back to the body size, so such a body goes out
        // whole.
        const size_t limit = drop ? std::min(*fault->dropAfterBytes, body->size()) : body->size();
        const size_t step = drip ? fault->dripBytes : body->size();
        const double interval = drip ? fault->dripInterval : 0;
        out.set_content_provider(body->size(), contentType,
                                 [this, body, limit, step, interval, drop](size_t offset, size_t length, httplib::DataSink& sink) {
                                     if (offset > 0 && interval > 0 && !wait(interval)) return false;
                                     if (drop && offset >= limit) return false;
                                     size_t n = std::min({length, step, (drop ? limit : body->size()) - offset});
                                     if (n == 0) return false;
                                     return sink.write(body->data() + offset, n);
                                 });
        return;
    }
    out.set_content(response.body, contentType);
}

DevServer::DevServer() : DevServer(Options{}) {}

// Empty paths get the built-in defaults, and fewer than 4 threads are raised to 4, as held or slow
// requests each occupy one. Routes are registered last, because registration gets this object and
// needs impl_ and its options in place.
DevServer::DevServer(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    if (options.fixturesDir.empty()) options.fixturesDir = defaultFixturesDir();
    if (options.certificateFile.empty()) options.certificateFile = defaultCertificateFile();
    if (options.privateKeyFile.empty()) options.privateKeyFile = defaultPrivateKeyFile();
    if (options.threads < 4) options.threads = 4;
    const bool registerRoutes = options.registerRoutes;
    impl_->options = std::move(options);
    if (registerRoutes) registerAllRoutes(*this);
}

DevServer::~DevServer() { stop(); }

// Returns true at once when already running. A failed start resets both servers, so it can be
// tried again, and a stopped server can be started anew.
bool DevServer::start() {
    Impl& impl = *impl_;
    if (impl.http) return true;
    {
        std::lock_guard<std::mutex> lock(impl.stopMutex);
        // An earlier stop() leaves the flag set, which would make every wait fail and every stream
        // end at once.
        impl.stopping = false;
    }
    const size_t threads = static_cast<size_t>(impl.options.threads);
    const int keepAlive = std::max(1, impl.options.keepAliveSeconds);
    auto setUp = [&impl, threads, keepAlive](httplib::Server& server, bool tls) {
        server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        server.set_keep_alive_timeout(keepAlive);
        server.set_keep_alive_max_count(100000);
        // Headers and body go out in separate writes; without this each answer waits for a
        // delayed acknowledgement.
        server.set_tcp_nodelay(true);
        // Request bodies may be up to 64 MiB; the library refuses larger ones.
        server.set_payload_max_length(64 << 20);
        // One handler takes every path, as routing is done in serve(). The library passes HEAD
        // requests to the Get handlers, so they arrive here as well.
        auto handler = [&impl, tls](const httplib::Request& in, httplib::Response& out) { impl.serve(in, out, tls); };
        server.Get(".*", handler);
        server.Post(".*", handler);
        server.Put(".*", handler);
        server.Patch(".*", handler);
        server.Delete(".*", handler);
        server.Options(".*", handler);
    };
    // Returns the bound port, or a value of 0 or less on failure; asking for 0 lets the system
    // choose a free one. The socket options callback is used to get hold of the listening
    // descriptor, and is replaced afterwards because it refers to a local variable.
    auto bind = [](httplib::Server& server, int wanted) {
        int listening = -1;
        server.set_socket_options([&listening](socket_t socket) {
            httplib::default_socket_options(socket);
            listening = socket;
        });
        const int port = wanted == 0 ? server.bind_to_any_port("127.0.0.1")
                                     : (server.bind_to_port("127.0.0.1", wanted) ? wanted : -1);
        server.set_socket_options(httplib::default_socket_options);
        // The server library listens with a backlog of 5: a burst of connections (a page and
        // its resources, many players at once) would overflow it, and every connection whose
        // opening packet is dropped waits a second or more for the kernel to try again.
        // Listening again on the bound socket only raises the backlog.
        if (port > 0 && listening >= 0) ::listen(listening, kListenBacklog);
        return port;
    };
    impl.http = std::make_unique<httplib::Server>();
    setUp(*impl.http, false);
    impl.port = bind(*impl.http, impl.options.port);
    if (impl.port <= 0) {
        std::fprintf(stderr, "devserver: cannot listen on 127.0.0.1:%d\n", impl.options.port);
        impl.http.reset();
        return false;
    }
    // A negative port switches HTTPS off, while 0 asks for any free port.
    if (impl.options.tlsPort >= 0) {
        impl.https = std::make_unique<httplib::SSLServer>(impl.options.certificateFile.c_str(),
                                                          impl.options.privateKeyFile.c_str());
        if (!impl.https->is_valid()) {
            std::fprintf(stderr, "devserver: cannot load %s / %s\n", impl.options.certificateFile.c_str(),
                         impl.options.privateKeyFile.c_str());
            impl.https.reset();
            impl.http.reset();
            return false;
        }
        setUp(*impl.https, true);
        impl.tlsPort = bind(*impl.https, impl.options.tlsPort);
        if (impl.tlsPort <= 0) {
            std::fprintf(stderr, "devserver: cannot listen on 127.0.0.1:%d\n", impl.options.tlsPort);
            impl.https.reset();
            impl.http.reset();
            return false;
        }
    }
    // listen_after_bind() blocks until the server stops, so each server needs its own thread.
    impl.httpThread = std::thread([&impl] { impl.http->listen_after_bind(); });
    if (impl.https) impl.httpsThread = std::thread([&impl] { impl.https->listen_after_bind(); });
    // stop() is a no-op until the accept loops run.
    while (!impl.http->is_running() || (impl.https && !impl.https->is_running())) std::this_thread::yield();
    return true;
}

// The order matters. The flag and the notification come first, to release requests that are
// waiting on a delay or held unanswered; then the listeners stop and the accepted connections are
// shut down, so the threads can finish. Only after the joins are the servers destroyed, since the
// threads use them until then. Without a running server it does nothing.
void DevServer::stop() {
    Impl& impl = *impl_;
    if (!impl.http) return;
    {
        std::lock_guard<std::mutex> lock(impl.stopMutex);
        impl.stopping = true;
    }
    impl.stopCondition.notify_all();
    impl.http->stop();
    if (impl.https) impl.https->stop();
    shutDownAcceptedConnections(impl.port, impl.https ? impl.tlsPort : -1);
    if (impl.httpThread.joinable()) impl.httpThread.join();
    if (impl.httpsThread.joinable()) impl.httpsThread.join();
    impl.http.reset();
    impl.https.reset();
}

int DevServer::port() const { return impl_->port; }
int DevServer::tlsPort() const { return impl_->tlsPort; }
// The port is 0 until start() has bound one, so ask for the address afterwards. stop() leaves the
// last number in place.
std::string DevServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }
std::string DevServer::tlsBaseURL() const { return "https://127.0.0.1:" + std::to_string(impl_->tlsPort); }

// The pattern is compiled before the lock is taken, and an invalid one throws std::regex_error
// with the list unchanged. As the first match wins, a narrow pattern has to be added before a
// broader one that covers it.
void DevServer::addRoute(std::string method, std::string pattern, Handler handler) {
    auto route = std::make_shared<Route>(Route{std::move(method), std::regex(pattern), std::move(handler)});
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->routes.push_back(std::move(route));
}

const std::string& DevServer::fixturesDir() const { return impl_->options.fixturesDir; }
bool DevServer::everyoneInEEA() const { return impl_->options.everyoneInEEA; }

std::optional<std::string> DevServer::fixture(std::string_view relativePath, const Request& request) const {
    namespace fs = std::filesystem;
    // Both paths are resolved first, so ".." steps and symbolic links are already followed when
    // the prefix is compared.
    const fs::path root = fs::weakly_canonical(fixturesDir());
    const fs::path file = fs::weakly_canonical(root / fs::path(std::string(relativePath)));
    // The slash keeps a sibling folder out: with the root "/x/fixtures", a file in "/x/fixtures2"
    // would otherwise pass the prefix test.
    const std::string rootText = root.string() + "/";
    if (file.string().rfind(rootText, 0) != 0 || !fs::is_regular_file(file)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string content = buffer.str();
    if (isTextFile(file)) {
        // This one follows the scheme the request came in on; the other two name a fixed scheme
        // whichever way the file was fetched.
        replaceAll(content, "{{BASE_URL}}", request.baseURL);
        replaceAll(content, "{{HTTP_BASE_URL}}", baseURL());
        replaceAll(content, "{{HTTPS_BASE_URL}}", tlsBaseURL());
    }
    return content;
}

// Overwrites the entry for the path, so its count of uses starts afresh. Requests that have
// already taken their copy go on with the old fault.
void DevServer::setFault(std::string path, Fault fault) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->faults[std::move(path)] = fault;
}

void DevServer::clearFault(const std::string& path) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->faults.erase(path);
}

void DevServer::clearFaults() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->faults.clear();
}

// Returns a copy, so the caller can walk through it while new requests are being logged.
std::vector<LoggedRequest> DevServer::requests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->log;
}

// Compares the path alone, exactly and without the query: "/a" also finds a request for "/a?x=1",
// but not "/a/".
std::vector<LoggedRequest> DevServer::requests(std::string_view path) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<LoggedRequest> out;
    for (const auto& entry : impl_->log) {
        if (entry.path == path) out.push_back(entry);
    }
    return out;
}

size_t DevServer::requestCount(std::string_view path) const { return requests(path).size(); }

void DevServer::clearLog() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->log.clear();
}

// The folders come from macros, so they are fixed when the program is built. The constructor uses
// these first three for options left empty.
std::string defaultFixturesDir() { return DEVSERVER_FIXTURES_DIR; }
std::string defaultCertificateFile() { return std::string(DEVSERVER_CERT_DIR) + "/server.pem"; }
std::string defaultPrivateKeyFile() { return std::string(DEVSERVER_CERT_DIR) + "/server.key"; }
std::string developmentCAFile() { return std::string(DEVSERVER_CERT_DIR) + "/dev-ca.pem"; }
std::string developmentCAKeyFile() { return std::string(DEVSERVER_CERT_DIR) + "/dev-ca.key"; }

}  // namespace devserver
