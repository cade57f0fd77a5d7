/*
 * Drives the local development server as its clients would: mostly through URLSession, through
 * plain sockets where the handling of connections is the point, and as a separate process started
 * from its executable. Tests on the shared fixture use one server for the whole suite, with faults
 * and log cleared before each test; those that need other options, or stop the server, start their
 * own. send() makes an asynchronous request look synchronous by running the main run loop until
 * the completion handler has fired. Faults are set by direct calls or through the control paths,
 * and the request log shows what reached the server.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "devserver/DevServer.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"

extern char** environ;

namespace devserver {
namespace {

using platform::URL;
using platform::URLRequest;
using platform::URLSession;
using platform::Value;

// In seconds. It bounds run loop waits directly, poll as 15 * 1000 = 15000 milliseconds, and
// socket reads as whole seconds. Keep it at 1 or more: the cast for the sockets would cut 0.5 to
// 0, and a zero receive timeout means waiting forever.
constexpr double kBound = 15;

// What one request came to. The status stays 0 when no response arrived, so a transport failure
// cannot pass for an HTTP status; the body may hold part of the data when a transfer was cut.
struct Answer {
    int status = 0;
    std::string body;
    std::optional<platform::Error> error;
    std::shared_ptr<const platform::HTTPURLResponse> response;
};

// The default timeout of 60 seconds is longer than kBound, so a server that stays silent fails the
// wait here after 15 seconds and an unfilled Answer is returned. A test that wants the client's
// own timeout error must pass a value below kBound.
Answer send(const std::string& url, const std::string& method = "GET", const std::string& body = "",
            double timeout = 60, const std::string& contentType = "") {
    URLRequest request(*URL::fromString(url));
    request.setHTTPMethod(method);
    if (!body.empty()) request.setHTTPBody(std::string_view(body));
    if (!contentType.empty()) request.setValueForHTTPHeaderField(contentType, "Content-Type");
    request.setTimeoutInterval(timeout);
    // Both are shared with the completion handler because it may still run after send() has given
    // up and returned; locals captured by reference would be gone by then.
    auto answer = std::make_shared<Answer>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    URLSession::shared()
        ->dataTask(request,
                   [answer, done](auto data, auto response, auto error) {
                       // A failed request can come without a response or without data, hence the
                       // checks. The flag is set last, so whoever sees it also sees a filled
                       // answer.
                       if (response) answer->status = response->statusCode();
                       if (data) answer->body.assign(data->begin(), data->end());
                       answer->error = error;
                       answer->response = response;
                       *done = true;
                   })
        ->resume();
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return done->load(); }, kBound)) << url;
    return *answer;
}

class DevServerTest : public ::testing::Test {
protected:
    // The bundle path is set before anything connects, because the client takes its trust in the
    // development authority from that bundle and the HTTPS requests need it.
    static void SetUpTestSuite() {
        platform::Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR);
        server_ = new DevServer();
        ASSERT_TRUE(server_->start());
    }
    static void TearDownTestSuite() {
        server_->stop();
        delete server_;
        server_ = nullptr;
    }
    // The server outlives the single test, so faults and log entries left by one would reach the
    // next. Checks on exact log sizes rely on this.
    void SetUp() override {
        server_->clearFaults();
        server_->clearLog();
    }
    static DevServer& server() { return *server_; }
    static std::string url(const std::string& path, bool tls = false) {
        return (tls ? server_->tlsBaseURL() : server_->baseURL()) + path;
    }

    // Static because the suite's tests share one server: it exists from SetUpTestSuite to
    // TearDownTestSuite, and gtest makes a new fixture object for each test.
    static DevServer* server_;
};

DevServer* DevServerTest::server_ = nullptr;

TEST_F(DevServerTest, ListensOnLoopbackOverHttpAndHttps) {
    EXPECT_EQ(server().baseURL(), "http://127.0.0.1:" + std::to_string(server().port()));
    EXPECT_EQ(server().tlsBaseURL(), "https://127.0.0.1:" + std::to_string(server().tlsPort()));
    EXPECT_NE(server().port(), server().tlsPort());
    for (bool tls : {false, true}) {
        const Answer answer = send(url("/status/201", tls));
        ASSERT_FALSE(answer.error) << answer.error->localizedDescription();
        EXPECT_EQ(answer.status, 201);
    }
}

TEST_F(DevServerTest, LogsMethodPathQueryHeadersAndBody) {
    send(url("/echo?a=1&b=two%20words"), "POST", "payload");
    // Sent after the logged request, so that a control request entering the log would make its
    // size 2.
    send(url("/_control/info"));
    const auto log = server().requests();
    ASSERT_EQ(log.size(), 1u);  // control requests are not logged
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/echo");
    // The query is logged as sent, still percent-encoded.
    EXPECT_EQ(log[0].query, "a=1&b=two%20words");
    EXPECT_EQ(log[0].body, "payload");
    // Header names are looked up in lower case. The map must also have no REMOTE_ADDR entry, which
    // the client never sent as a header.
    EXPECT_EQ(log[0].headers.at("host"), "127.0.0.1:" + std::to_string(server().port()));
    EXPECT_EQ(log[0].headers.count("REMOTE_ADDR"), 0u);
    EXPECT_FALSE(log[0].tls);
    EXPECT_EQ(server().requestCount("/echo"), 1u);
    server().clearLog();
    EXPECT_TRUE(server().requests().empty());
}

TEST_F(DevServerTest, RoutesMatchWholePathsInOrderWithCaptures) {
    // With registerRoutes off the server knows only the routes added below, which is why even
    // /echo answers 404 at the end.
    DevServer local(DevServer::Options{.tlsPort = -1, .registerRoutes = false});
    local.addRoute("GET", R"(/items/(\d+))", [](const Request& request, Response& response) {
        response.body = "item " + request.matches[1] + " " + request.param("q").value_or("-");
    });
    // This pattern matches /items/42 as well, so the number route wins only by being added first.
    // Swapping the two would answer "other" for both paths.
    local.addRoute("GET", R"(/items/.*)", [](const Request&, Response& response) { response.body = "other"; });
    ASSERT_TRUE(local.start());
    EXPECT_EQ(send(local.baseURL() + "/items/42?q=x").body, "item 42 x");
    EXPECT_EQ(send(local.baseURL() + "/items/abc").body, "other");
    // Whole paths must match: without the slash after items neither pattern fits. The POST below
    // fails on the method, as both routes are for GET.
    EXPECT_EQ(send(local.baseURL() + "/items").status, 404);
    EXPECT_EQ(send(local.baseURL() + "/items/42", "POST").status, 404);
    EXPECT_EQ(send(local.baseURL() + "/echo").status, 404);  // no route modules here
}

TEST_F(DevServerTest, FixturesCarryTheAddressTheyAreServedFrom) {
    for (bool tls : {false, true}) {
        const Answer answer = send(url("/fixtures/sample.json", tls));
        ASSERT_EQ(answer.status, 200);
        EXPECT_EQ(answer.response->mimeType(), "application/json");
        auto value = Value::fromJSON(answer.body);
        ASSERT_TRUE(value.ok());
        EXPECT_EQ(value->find("self")->stringValue(), url("/fixtures/sample.json", tls));
        // "self" follows the scheme of the request, while "secure" is the HTTPS address even when
        // the file was fetched over HTTP.
        EXPECT_EQ(value->find("secure")->stringValue(), url("/fixtures/sample.json", true));
    }
    EXPECT_EQ(send(url("/fixtures/missing.json")).status, 404);
    // The encoded form of "..": leaving the fixture directory is answered like a missing file.
    EXPECT_EQ(send(url("/fixtures/%2e%2e/DevServer.h")).status, 404);
    // Calling fixture() directly tests the path check without URL handling in between, including
    // an absolute path. The request supplies the address that is written into the file, so its
    // baseURL is set first.
    Request request;
    request.baseURL = server().baseURL();
    EXPECT_FALSE(server().fixture("../DevServer.h", request));
    EXPECT_FALSE(server().fixture("/etc/passwd", request));
    EXPECT_TRUE(server().fixture("sample.json", request));
}

TEST_F(DevServerTest, StatusAndMalformedBodyFaults) {
    // The count is used up by matching requests: the first gets 503, the second the normal answer.
    server().setFault("/echo", Fault{.status = 503, .times = 1});
    EXPECT_EQ(send(url("/echo")).status, 503);
    EXPECT_EQ(send(url("/echo")).status, 200);

    // Only the body is damaged. The status stays 200, so a client notices the fault only when it
    // parses.
    server().setFault("/echo", Fault{.malformedBody = true});
    const Answer damaged = send(url("/echo"));
    EXPECT_EQ(damaged.status, 200);
    EXPECT_FALSE(Value::fromJSON(damaged.body).ok());
    EXPECT_EQ(send(url("/echo")).status, 200);  // a fault without a count stays
    server().clearFault("/echo");
    EXPECT_TRUE(Value::fromJSON(send(url("/echo")).body).ok());
}

TEST_F(DevServerTest, DelayAndNeverAnswerFaults) {
    server().setFault("/status/200", Fault{.delay = 0.3});
    // The clock starts before the request, so the measured time covers the whole delay. Only the
    // lower bound is checked, because a busy machine may take longer.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(send(url("/status/200")).status, 200);
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.3);

    server().setFault("/status/200", Fault{.neverAnswer = true});
    // Half a second is well below kBound, so the client's own timeout ends the request and not the
    // wait in send().
    const Answer silent = send(url("/status/200"), "GET", "", 0.5);
    ASSERT_TRUE(silent.error);
    EXPECT_EQ(silent.error->code(), platform::URLErrorTimedOut);
}

TEST_F(DevServerTest, ControlInterfaceScriptsFaultsAndReadsTheLog) {
    // The count belongs to the path and not to the listener: one plain and one TLS request use up
    // the two, and the third is answered normally.
    Answer set = send(url("/_control/fault"), "POST", R"({"path": "/status/200", "status": 418, "times": 2})");
    EXPECT_EQ(set.status, 200);
    EXPECT_EQ(send(url("/status/200")).status, 418);
    EXPECT_EQ(send(url("/status/200", true)).status, 418);
    EXPECT_EQ(send(url("/status/200")).status, 200);

    send(url("/_control/fault"), "POST", R"({"path": "/bytes/100000", "dropAfterBytes": 1000})");
    // The body breaks off 1000 bytes in, and the client reports a lost connection. This fault has
    // no count, so it has to be cleared before the full body can come again.
    const Answer dropped = send(url("/bytes/100000"));
    ASSERT_TRUE(dropped.error);
    EXPECT_EQ(dropped.error->code(), platform::URLErrorNetworkConnectionLost);
    send(url("/_control/faults/clear"), "POST", R"({"path": "/bytes/100000"})");
    EXPECT_EQ(send(url("/bytes/100000")).body.size(), 100000u);

    auto log = Value::fromJSON(send(url("/_control/log")).body);
    ASSERT_TRUE(log.ok());
    ASSERT_TRUE(log->isArray());
    // Three requests to /status/200 and two to /bytes/100000; the control requests between them
    // are left out. Entry 1 is the one sent over TLS.
    EXPECT_EQ(log->count(), 5u);
    EXPECT_EQ((*log->asArray())[0].find("path")->stringValue(), "/status/200");
    EXPECT_TRUE((*log->asArray())[1].find("tls")->boolValue());

    send(url("/_control/log/clear"), "POST");
    EXPECT_TRUE(server().requests().empty());

    auto info = Value::fromJSON(send(url("/_control/info")).body);
    EXPECT_EQ(info->find("tlsBaseURL")->stringValue(), server().tlsBaseURL());
}

TEST_F(DevServerTest, ControlInterfaceRefusesBadFaults) {
    // In order: no JSON, no object, no path, an empty path, a status just below 100, and a count
    // of zero.
    const char* bad[] = {"not json", "[]", R"({"status": 500})", R"({"path": "", "status": 500})",
                         R"({"path": "/x", "status": 99})", R"({"path": "/x", "times": 0})"};
    for (const char* body : bad) EXPECT_EQ(send(url("/_control/fault"), "POST", body).status, 400) << body;
    EXPECT_EQ(send(url("/_control/nothing")).status, 404);
}

// Byte i of the devserver's generated bodies is i % 251.
std::string patternBytes(size_t count) {
    std::string out(count, '\0');
    // Since 251 is not a power of two, the pattern does not line up with the piece size: byte 512
    // has the value 512 % 251 = 10, not 0. A lost or repeated piece therefore shows in the
    // comparison.
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<char>(i % 251);
    return out;
}

TEST_F(DevServerTest, ScriptedFaultsApplyToStreamedBodies) {
    // An endless stream of 512-byte pieces: dropped, it stops after exactly the bytes asked for.
    server().setFault("/stream", Fault{.dropAfterBytes = 3000});
    const Answer dropped = send(url("/stream?chunk=512&interval=0.01"));
    // Five pieces make 2560 bytes, so the drop falls 440 bytes into the sixth and the fault has to
    // cut inside a piece. Comparing within EXPECT_TRUE keeps the raw bytes out of a failure
    // message.
    EXPECT_EQ(dropped.body.size(), 3000u);
    EXPECT_TRUE(dropped.body == patternBytes(3000));

    // With chunked transfer the client can tell that the end never came.
    server().setFault("/chunked/100/1000", Fault{.dropAfterBytes = 2500});
    const Answer cut = send(url("/chunked/100/1000", true));
    ASSERT_TRUE(cut.error);
    EXPECT_EQ(cut.error->code(), platform::URLErrorNetworkConnectionLost);

    // Malformed: half of the first piece, the garbage, and the end.
    server().setFault("/stream", Fault{.malformedBody = true});
    const Answer damaged = send(url("/stream?chunk=512&interval=0.01"));
    EXPECT_FALSE(damaged.error);
    // Half of a 512-byte piece is 256 bytes. The garbage is 12: one for \x01, two for the angle
    // brackets and nine for the word.
    EXPECT_EQ(damaged.body.size(), 256u + 12u);
    EXPECT_TRUE(damaged.body == patternBytes(256) + "\x01<<malformed");

    server().clearFault("/chunked/100/1000");
    EXPECT_EQ(send(url("/chunked/100/1000")).body.size(), 100000u);
}

// A plain socket to the server on 127.0.0.1, whose reads give up after kBound; -1 on failure.
int connectWithReceiveBound(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // A read that times out returns -1, while a connection closed by the server gives 0. Callers
    // rely on this difference to tell an open connection from a closed one.
    timeval bound{static_cast<time_t>(kBound), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    return fd;
}

// A streamed body without a length ends only when its connection closes: a server that kept the
// connection for another request would leave its client waiting for the end (here longer than
// the test waits).
TEST(DevServerStreamTest, AStreamWithoutLengthEndsWithItsConnection) {
    DevServer local(DevServer::Options{.tlsPort = -1, .keepAliveSeconds = 30, .registerRoutes = false});
    local.addRoute("GET", "/short", [](const Request&, Response& response) {
        // The server calls this until it returns false. The flag lives in the mutable closure
        // between calls: the first call writes the text, the second ends the stream.
        response.stream = [sent = false](StreamWriter& writer) mutable {
            if (sent) return false;
            sent = true;
            return writer.write("a short stream");
        };
    });
    local.addRoute("GET", "/next", [](const Request&, Response& response) { response.body = "next"; });
    ASSERT_TRUE(local.start());
    const int fd = connectWithReceiveBound(local.port());
    ASSERT_GE(fd, 0);
    // Both requests go out in one send, so the second is already waiting when the stream ends. A
    // server that kept the connection would answer it, and a second status line would show up in
    // what is received.
    const std::string requests = "GET /short HTTP/1.1\r\nHost: devserver\r\n\r\n"
                                 "GET /next HTTP/1.1\r\nHost: devserver\r\n\r\n";
    ASSERT_EQ(::send(fd, requests.data(), requests.size(), 0), static_cast<ssize_t>(requests.size()));
    std::string received;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) received.append(buffer, static_cast<size_t>(n));
    const bool closed = n == 0;
    ::close(fd);
    EXPECT_TRUE(closed) << "the connection stayed open";
    EXPECT_EQ(received.rfind("HTTP/1.1 ", 0), 0u);
    // The search starts at 1 to pass over the status line at the very beginning.
    EXPECT_EQ(received.find("HTTP/1.1 ", 1), std::string::npos) << "another answer follows the body";
    // The text follows the header block directly and nothing comes after it, so the body carries
    // no chunk sizes.
    EXPECT_TRUE(received.ends_with("\r\n\r\na short stream")) << received;
    EXPECT_EQ(local.requestCount("/next"), 0u);
}

// A client that keeps its connection idle (a web engine's pool) must not hold the server's stop
// for the keep-alive time: the connection is closed at once (here the keep-alive outlasts the
// test's wait).
TEST(DevServerStopTest, StoppingClosesIdleKeptAliveConnections) {
    DevServer local(DevServer::Options{.tlsPort = -1, .keepAliveSeconds = 60, .registerRoutes = false});
    local.addRoute("GET", "/one", [](const Request&, Response& response) { response.body = "one"; });
    ASSERT_TRUE(local.start());
    const int fd = connectWithReceiveBound(local.port());
    ASSERT_GE(fd, 0);
    const std::string request = "GET /one HTTP/1.1\r\nHost: devserver\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::string received;
    char buffer[4096];
    // The answer may arrive in several reads. It is read to its end so that the connection is
    // truly idle when the server is stopped.
    while (!received.ends_with("\r\n\r\none")) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0) << received;
        received.append(buffer, static_cast<size_t>(n));
    }
    // Stopping runs on its own thread so that the socket can be watched meanwhile. If stop()
    // waited out the 60 seconds of keep-alive, the read below would give up after kBound and the
    // check would fail.
    std::thread stopping([&local] { local.stop(); });
    const ssize_t after = ::recv(fd, buffer, sizeof buffer, 0);
    // errno is read before the socket is closed, since close() may change it. A reset counts as
    // closed too.
    const bool closed = after == 0 || (after < 0 && errno == ECONNRESET);
    ::close(fd);
    // Joined before the check and before the server goes out of scope: destroying a thread that is
    // still joinable ends the whole process.
    stopping.join();
    EXPECT_TRUE(closed) << "the idle connection stayed open while the server stopped";
}

// The first piece of the stream is 4096 bytes; dripping 700 bytes a minute, only 700 of them
// are out until the server stops.
TEST_F(DevServerTest, ADrippingStreamSendsOnePiecePerInterval) {
    // The total is atomic because the delegate may add to it while the test reads it.
    struct Counter : platform::URLSessionDelegate {
        std::atomic<size_t> bytes{0};
        void didReceiveData(URLSession&, const std::shared_ptr<platform::URLSessionDataTask>&,
                            const std::vector<uint8_t>& data) override {
            bytes += data.size();
        }
    };
    DevServer local(DevServer::Options{.tlsPort = -1});
    ASSERT_TRUE(local.start());
    // The interval of 60 seconds is far longer than the test runs, so the second drip cannot
    // arrive and confuse the count.
    local.setFault("/stream", Fault{.dripBytes = 700, .dripInterval = 60});
    auto counter = std::make_shared<Counter>();
    auto session = URLSession::make({}, counter);
    auto task = session->dataTask(URLRequest(*URL::fromString(local.baseURL() + "/stream?chunk=4096&interval=0")));
    task->resume();
    // Waiting for at least 700 lets an excess through to the exact check below, which then reports
    // the number.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return counter->bytes >= 700; }, kBound));
    // A whole exchange with the server later, still nothing more has come.
    EXPECT_EQ(send(local.baseURL() + "/status/204").status, 204);
    EXPECT_EQ(counter->bytes.load(), 700u);
    // The stream would not end by itself in reasonable time, so the client lets go of it before
    // the server is stopped.
    session->invalidateAndCancel();
    local.stop();
}

// Scripted from another process, as a player's end-to-end test would.
TEST_F(DevServerTest, TheStationStreamCanBeDroppedThroughTheControls) {
    // Set over plain HTTP and used up by the TLS request that follows.
    const Answer set = send(url("/_control/fault"), "POST", R"({"path": "/live", "dropAfterBytes": 5000, "times": 1})");
    ASSERT_EQ(set.status, 200);
    const Answer dropped = send(url("/live", true));
    ASSERT_EQ(dropped.body.size(), 5000u);
    // The cast is needed where char is signed: there the byte 0xFF would read as -1 and never
    // equal 255.
    EXPECT_EQ(static_cast<uint8_t>(dropped.body[0]), 0xFF);  // an MP3 frame starts the stream
    EXPECT_EQ(dropped.response->valueForHTTPHeaderField("icy-name").value_or(""), "Sonvale Local Radio");
}

// Several live streams at once, as several players would hold them.
TEST_F(DevServerTest, ServesManyLongLivedStreamsTogether) {
    // Counts the bytes of each stream under its task identifier. The mutex guards the map, which
    // the delegate changes while the test walks through it.
    struct Counter : platform::URLSessionDelegate {
        std::mutex mutex;
        std::map<uint64_t, size_t> bytes;
        void didReceiveData(URLSession&, const std::shared_ptr<platform::URLSessionDataTask>& task,
                            const std::vector<uint8_t>& data) override {
            std::lock_guard<std::mutex> lock(mutex);
            bytes[task->taskIdentifier()] += data.size();
        }
    };
    auto counter = std::make_shared<Counter>();
    auto session = URLSession::make({}, counter);
    std::vector<std::shared_ptr<platform::URLSessionDataTask>> tasks;
    for (int i = 0; i < 12; ++i) {
        // i % 2 becomes the tls argument, so six streams run over HTTP and six over HTTPS.
        tasks.push_back(session->dataTask(URLRequest(*URL::fromString(url("/stream?chunk=512&interval=0.02", i % 2)))));
        tasks.back()->resume();
    }
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] {
        std::lock_guard<std::mutex> lock(counter->mutex);
        // A stream that has delivered nothing has no entry yet. Without this check the loop could
        // pass on the few that have started.
        if (counter->bytes.size() < tasks.size()) return false;
        for (const auto& [id, count] : counter->bytes) {
            // Ten pieces of 512 bytes are needed, 5120 in all, so each stream must keep delivering
            // beside the others and not merely start.
            if (count < 5000) return false;
        }
        return true;
    }, kBound)) << [&] {
        // Built only when the wait failed: the bytes of each task, then T or H for each /stream
        // request that reached the server, which tells a stalled stream from one that never
        // arrived.
        std::lock_guard<std::mutex> lock(counter->mutex);
        std::string out;
        for (const auto& [id, count] : counter->bytes) out += std::to_string(id) + ":" + std::to_string(count) + " ";
        for (const auto& r : server().requests("/stream")) out += r.tls ? "T" : "H";
        return out;
    }();
    session->invalidateAndCancel();
}

// A burst of connections, all opened before any is used, as a page with its resources or many
// players at once would: each is accepted at its first attempt (a full listen queue drops the
// opening packet, and the client tries again only a second later) and answered.
TEST(DevServerConnectionsTest, ServesTwoHundredSimultaneousConnections) {
    DevServer local(DevServer::Options{.tlsPort = -1});
    ASSERT_TRUE(local.start());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(local.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> sockets;
    for (int i = 0; i < 200; ++i) {
        // Non-blocking, so connect() returns at once and all 200 attempts are under way before any
        // of them is waited for.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        sockets.push_back(fd);
        const int result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // EINPROGRESS is the normal result here; the outcome is picked up from the socket later.
        ASSERT_TRUE(result == 0 || errno == EINPROGRESS) << std::strerror(errno);
    }
    // Asking the server to close lets the read loop below end at 0 instead of waiting out the
    // keep-alive.
    const std::string request = "GET /status/204 HTTP/1.1\r\nHost: devserver\r\nConnection: close\r\n\r\n";
    for (const int fd : sockets) {
        // A socket becomes writable when its attempt is over, whether it succeeded or failed. Only
        // SO_ERROR tells which.
        pollfd ready{fd, POLLOUT, 0};
        ASSERT_EQ(::poll(&ready, 1, static_cast<int>(kBound * 1000)), 1);
        int error = 0;
        socklen_t length = sizeof error;
        ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length), 0);
        ASSERT_EQ(error, 0) << std::strerror(error);
        // Clearing the flags makes the socket blocking again, so the reads below wait for the
        // answer, limited by the receive timeout set next.
        ASSERT_EQ(::fcntl(fd, F_SETFL, 0), 0);
        timeval bound{static_cast<time_t>(kBound), 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        // MSG_NOSIGNAL turns a closed connection into a failed send; otherwise SIGPIPE could end
        // the test program.
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    }
    size_t answered = 0, retransmitted = 0;
    for (const int fd : sockets) {
        std::string answer;
        char buffer[1024];
        ssize_t n = 0;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<size_t>(n));
        if (answer.rfind("HTTP/1.1 204", 0) == 0) ++answered;
        // Read before the socket is closed. The total includes a repeated opening packet, so a
        // connection that needed a second attempt shows up here even though it was answered in the
        // end.
        tcp_info info{};
        socklen_t length = sizeof info;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_total_retrans > 0) ++retransmitted;
        ::close(fd);
    }
    EXPECT_EQ(answered, 200u);
    EXPECT_EQ(retransmitted, 0u) << "connections that had to try again";
    EXPECT_EQ(local.requestCount("/status/204"), 200u);
}

TEST(DevServerStopTest, StopWakesHeldRequests) {
    DevServer local(DevServer::Options{.tlsPort = -1});
    ASSERT_TRUE(local.start());
    local.setFault("/echo", Fault{.neverAnswer = true});
    std::atomic<bool> done{false};
    std::optional<platform::Error> error;
    URLSession::shared()
        ->dataTask(*URL::fromString(local.baseURL() + "/echo"),
                   [&](auto, auto, auto e) {
                       error = e;
                       done = true;
                   })
        ->resume();
    // A request is logged even when its fault never answers it. Waiting for that entry makes sure
    // the server already holds the request when it is stopped.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return local.requestCount("/echo") == 1; }, kBound));
    local.stop();
    // The handler writes to locals of this test by reference, so it has to have run before they
    // go. The test asks that the held request ends, not with which error.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return done.load(); }, kBound));
}

// The devserver program started with `arguments`, and the two addresses it printed.
struct StartedProgram {
    // Stays 0 when no process was started, which callers check first. The addresses stay empty
    // when the printed line could not be read.
    pid_t pid = 0;
    std::string baseURL, tlsBaseURL;
};
StartedProgram startProgram(std::vector<const char*> arguments) {
    StartedProgram started;
    int out[2];
    if (pipe(out) != 0) return started;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe; the read end belongs to this
    // process alone.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // By convention the first argument is the program itself, and posix_spawn finds the end of the
    // list by the null pointer.
    arguments.insert(arguments.begin(), DEVSERVER_EXECUTABLE);
    arguments.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&started.pid, DEVSERVER_EXECUTABLE, &actions, nullptr,
                          const_cast<char**>(arguments.data()), environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    // This process must give up its copy of the write end. Otherwise a child that died without
    // printing would leave fgets waiting for an end that never comes.
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    char line[256] = {};
    const bool read = fgets(line, sizeof line, stream) != nullptr;
    fclose(stream);
    std::cmatch match;
    // The whole line has to match, newline included. The matches point into the local buffer, so
    // their text is copied out before returning.
    if (read && std::regex_match(line, match,
                                 std::regex(R"(devserver listening on (http://127\.0\.0\.1:\d+) (https://127\.0\.0\.1:\d+)\n)"))) {
        started.baseURL = match[1].str();
        started.tlsBaseURL = match[2].str();
    } else {
        ADD_FAILURE() << "the devserver printed: " << line;
    }
    return started;
}

int stopProgram(pid_t pid) {
    // The signal is a request to finish: WIFEXITED holds only if the program left by itself, so
    // its exit status also shows that it handled SIGTERM. waitpid also removes the ended process
    // from the system's table.
    kill(pid, SIGTERM);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    return WEXITSTATUS(status);
}

TEST(DevServerProgramTest, PrintsItsAddressesAndServesUntilStopped) {
    // The client trusts the development authority through the development bundle, as the
    // application does.
    platform::Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR);
    // Port 0 lets the system pick free ports, so the real ones are known only from the line the
    // program prints.
    const StartedProgram program = startProgram({"--port", "0", "--tls-port", "0"});
    ASSERT_GT(program.pid, 0);
    EXPECT_EQ(send(program.baseURL + "/status/200").status, 200);
    EXPECT_EQ(send(program.tlsBaseURL + "/status/200").status, 200);
    EXPECT_EQ(stopProgram(program.pid), 0);
}

// Started for trying the consent form, the program's consent service asks a device outside the
// EEA for consent; by default it does not.
TEST(DevServerProgramTest, EveryoneInEEAHasTheConsentServiceAskEveryDevice) {
    // The same request goes to both programs, so the difference in the answers can come only from
    // the flag.
    const std::string request = R"({"vorov_app_id":"a","language_code":"en-US"})";
    const StartedProgram byDefault = startProgram({"--port", "0", "--tls-port", "0"});
    ASSERT_GT(byDefault.pid, 0);
    const Answer outside = send(byDefault.baseURL + "/a/consent", "POST", request);
    EXPECT_EQ(stopProgram(byDefault.pid), 0);
    EXPECT_NE(outside.body.find(R"("consent_signal":"CONSENT_SIGNAL_NOT_REQUIRED")"), std::string::npos) << outside.body;

    // The flag stands between options that take values, so it must neither need one nor swallow
    // the argument after it.
    const StartedProgram eea = startProgram({"--port", "0", "--everyone-in-eea", "--tls-port", "0"});
    ASSERT_GT(eea.pid, 0);
    const Answer inside = send(eea.baseURL + "/a/consent", "POST", request);
    EXPECT_EQ(stopProgram(eea.pid), 0);
    // The answer starts with the guard prefix and its newline, so it is searched as text and not
    // parsed as JSON.
    EXPECT_TRUE(inside.body.starts_with(")]}'\n")) << inside.body;
    EXPECT_NE(inside.body.find(R"("consent_signal":"CONSENT_SIGNAL_COLLECT_CONSENT")"), std::string::npos) << inside.body;
}

TEST(DevServerProgramTest, RefusesBadArguments) {
    const char* argv[] = {DEVSERVER_EXECUTABLE, "--port", "http", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, DEVSERVER_EXECUTABLE, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    // No signal is sent here: the program has to end by itself, or this wait would not return.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

// The measurement endpoints refuse what is not theirs: the safe-browsing report takes a JSON
// object sent as JSON, the Active View recorder an update with a "unit" object.
TEST_F(DevServerTest, MeasurementEndpointsRefuseMalformedPosts) {
    struct Case {
        const char* path;
        const char* body;
        const char* contentType;
        int status;
        // An empty string requires an empty body, while a null pointer leaves the body unchecked.
        const char* answer;
    };
    // The first two cases differ only in content type. For the units, untracking takes the JSON
    // value true: the text "yes" still counts as tracking, and an array for "unit" is refused.
    const Case cases[] = {
        {"/sb/report", R"({"type":11})", "application/json", 204, ""},
        {"/sb/report", R"({"type":11})", "text/plain", 400, ""},
        {"/sb/report", R"([1,2])", "application/json", 400, ""},
        {"/sb/report", R"({"type":)", "application/json", 400, ""},
        {"/sb/report", "", "application/json", 400, ""},
        {"/activeview/units", R"({"unit":{"hashCode":"A"}})", "application/json", 200,
         R"({"response":"trackActiveViewUnit"})"},
        {"/activeview/units", R"({"unit":{"activeViewJSON":{"untrack":true}}})", "application/json", 200,
         R"({"response":"untrackActiveViewUnit"})"},
        {"/activeview/units", R"({"unit":{"activeViewJSON":{"untrack":"yes"}}})", "application/json", 200,
         R"({"response":"trackActiveViewUnit"})"},
        {"/activeview/units", R"({"unit":[]})", "application/json", 400, nullptr},
        {"/activeview/units", R"({"units":{}})", "application/json", 400, nullptr},
        {"/activeview/units", R"(not json)", "application/json", 400, nullptr},
    };
    for (const Case& c : cases) {
        Answer answer = send(url(c.path), "POST", c.body, 60, c.contentType);
        EXPECT_EQ(c.status, answer.status) << c.path << " " << c.body;
        if (c.answer) EXPECT_EQ(c.answer, answer.body) << c.path << " " << c.body;
    }
    // Five reports and six unit updates, the refused ones included. A new case above changes this
    // number.
    EXPECT_EQ(11u, server().requests().size()) << "every post is kept in the log";
}

}  // namespace
}  // namespace devserver
