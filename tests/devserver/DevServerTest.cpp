#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <regex>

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

constexpr double kBound = 15;

struct Answer {
    int status = 0;
    std::string body;
    std::optional<platform::Error> error;
    std::shared_ptr<const platform::HTTPURLResponse> response;
};

Answer send(const std::string& url, const std::string& method = "GET", const std::string& body = "",
            double timeout = 60) {
    URLRequest request(*URL::fromString(url));
    request.setHTTPMethod(method);
    if (!body.empty()) request.setHTTPBody(std::string_view(body));
    request.setTimeoutInterval(timeout);
    auto answer = std::make_shared<Answer>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    URLSession::shared()
        ->dataTask(request,
                   [answer, done](auto data, auto response, auto error) {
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
    void SetUp() override {
        server_->clearFaults();
        server_->clearLog();
    }
    static DevServer& server() { return *server_; }
    static std::string url(const std::string& path, bool tls = false) {
        return (tls ? server_->tlsBaseURL() : server_->baseURL()) + path;
    }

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
    send(url("/_control/info"));
    const auto log = server().requests();
    ASSERT_EQ(log.size(), 1u);  // control requests are not logged
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/echo");
    EXPECT_EQ(log[0].query, "a=1&b=two%20words");
    EXPECT_EQ(log[0].body, "payload");
    EXPECT_EQ(log[0].headers.at("host"), "127.0.0.1:" + std::to_string(server().port()));
    EXPECT_EQ(log[0].headers.count("REMOTE_ADDR"), 0u);
    EXPECT_FALSE(log[0].tls);
    EXPECT_EQ(server().requestCount("/echo"), 1u);
    server().clearLog();
    EXPECT_TRUE(server().requests().empty());
}

TEST_F(DevServerTest, RoutesMatchWholePathsInOrderWithCaptures) {
    DevServer local(DevServer::Options{.tlsPort = -1, .registerRoutes = false});
    local.addRoute("GET", R"(/items/(\d+))", [](const Request& request, Response& response) {
        response.body = "item " + request.matches[1] + " " + request.param("q").value_or("-");
    });
    local.addRoute("GET", R"(/items/.*)", [](const Request&, Response& response) { response.body = "other"; });
    ASSERT_TRUE(local.start());
    EXPECT_EQ(send(local.baseURL() + "/items/42?q=x").body, "item 42 x");
    EXPECT_EQ(send(local.baseURL() + "/items/abc").body, "other");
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
        EXPECT_EQ(value->find("secure")->stringValue(), url("/fixtures/sample.json", true));
    }
    EXPECT_EQ(send(url("/fixtures/missing.json")).status, 404);
    EXPECT_EQ(send(url("/fixtures/%2e%2e/DevServer.h")).status, 404);
    Request request;
    request.baseURL = server().baseURL();
    EXPECT_FALSE(server().fixture("../DevServer.h", request));
    EXPECT_FALSE(server().fixture("/etc/passwd", request));
    EXPECT_TRUE(server().fixture("sample.json", request));
}

TEST_F(DevServerTest, StatusAndMalformedBodyFaults) {
    server().setFault("/echo", Fault{.status = 503, .times = 1});
    EXPECT_EQ(send(url("/echo")).status, 503);
    EXPECT_EQ(send(url("/echo")).status, 200);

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
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(send(url("/status/200")).status, 200);
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.3);

    server().setFault("/status/200", Fault{.neverAnswer = true});
    const Answer silent = send(url("/status/200"), "GET", "", 0.5);
    ASSERT_TRUE(silent.error);
    EXPECT_EQ(silent.error->code(), platform::URLErrorTimedOut);
}

TEST_F(DevServerTest, ControlInterfaceScriptsFaultsAndReadsTheLog) {
    Answer set = send(url("/_control/fault"), "POST", R"({"path": "/status/200", "status": 418, "times": 2})");
    EXPECT_EQ(set.status, 200);
    EXPECT_EQ(send(url("/status/200")).status, 418);
    EXPECT_EQ(send(url("/status/200", true)).status, 418);
    EXPECT_EQ(send(url("/status/200")).status, 200);

    send(url("/_control/fault"), "POST", R"({"path": "/bytes/100000", "dropAfterBytes": 1000})");
    const Answer dropped = send(url("/bytes/100000"));
    ASSERT_TRUE(dropped.error);
    EXPECT_EQ(dropped.error->code(), platform::URLErrorNetworkConnectionLost);
    send(url("/_control/faults/clear"), "POST", R"({"path": "/bytes/100000"})");
    EXPECT_EQ(send(url("/bytes/100000")).body.size(), 100000u);

    auto log = Value::fromJSON(send(url("/_control/log")).body);
    ASSERT_TRUE(log.ok());
    ASSERT_TRUE(log->isArray());
    EXPECT_EQ(log->count(), 5u);
    EXPECT_EQ((*log->asArray())[0].find("path")->stringValue(), "/status/200");
    EXPECT_TRUE((*log->asArray())[1].find("tls")->boolValue());

    send(url("/_control/log/clear"), "POST");
    EXPECT_TRUE(server().requests().empty());

    auto info = Value::fromJSON(send(url("/_control/info")).body);
    EXPECT_EQ(info->find("tlsBaseURL")->stringValue(), server().tlsBaseURL());
}

TEST_F(DevServerTest, ControlInterfaceRefusesBadFaults) {
    const char* bad[] = {"not json", "[]", R"({"status": 500})", R"({"path": "", "status": 500})",
                         R"({"path": "/x", "status": 99})", R"({"path": "/x", "times": 0})"};
    for (const char* body : bad) EXPECT_EQ(send(url("/_control/fault"), "POST", body).status, 400) << body;
    EXPECT_EQ(send(url("/_control/nothing")).status, 404);
}

// Several live streams at once, as several players would hold them.
TEST_F(DevServerTest, ServesManyLongLivedStreamsTogether) {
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
        tasks.push_back(session->dataTask(URLRequest(*URL::fromString(url("/stream?chunk=512&interval=0.02", i % 2)))));
        tasks.back()->resume();
    }
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] {
        std::lock_guard<std::mutex> lock(counter->mutex);
        if (counter->bytes.size() < tasks.size()) return false;
        for (const auto& [id, count] : counter->bytes) {
            if (count < 5000) return false;
        }
        return true;
    }, kBound)) << [&] {
        std::lock_guard<std::mutex> lock(counter->mutex);
        std::string out;
        for (const auto& [id, count] : counter->bytes) out += std::to_string(id) + ":" + std::to_string(count) + " ";
        for (const auto& r : server().requests("/stream")) out += r.tls ? "T" : "H";
        return out;
    }();
    session->invalidateAndCancel();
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
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return local.requestCount("/echo") == 1; }, kBound));
    local.stop();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return done.load(); }, kBound));
}

TEST(DevServerProgramTest, PrintsItsAddressesAndServesUntilStopped) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = {DEVSERVER_EXECUTABLE, "--port", "0", "--tls-port", "0", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, DEVSERVER_EXECUTABLE, &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, stream), nullptr);
    fclose(stream);
    std::cmatch match;
    ASSERT_TRUE(std::regex_match(line, match,
                                 std::regex(R"(devserver listening on (http://127\.0\.0\.1:\d+) (https://127\.0\.0\.1:\d+)\n)")))
        << line;
    EXPECT_EQ(send(match[1].str() + "/status/200").status, 200);
    EXPECT_EQ(send(match[2].str() + "/status/200").status, 200);
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DevServerProgramTest, RefusesBadArguments) {
    const char* argv[] = {DEVSERVER_EXECUTABLE, "--port", "http", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, DEVSERVER_EXECUTABLE, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
}  // namespace devserver
