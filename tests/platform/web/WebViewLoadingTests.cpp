// Loads over real HTTP and HTTPS from servers inside the test: requests, reloads, failures, and
// certificates checked against the bundle's development authorities.

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "TestCertificates.h"
#include "WebTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/web/WKWebView.h"

namespace {

using namespace platform;
using webtest::evaluate;
using webtest::RecordingNavigationDelegate;
using webtest::waitFor;

// Serves a page on 127.0.0.1 from its own thread; counts requests and keeps the last User-Agent.
template <typename ServerType>
class PageServer {
public:
    // The arguments go straight to the server: none for plain HTTP, the paths of a certificate
    // chain and its key for HTTPS. When the constructor returns the port is already bound, so a
    // test can put it in a URL at once, even if the loop's thread has not had a turn yet.
    template <typename... Args>
    explicit PageServer(Args&&... args) : server_(std::forward<Args>(args)...) {
        // The handler runs on the server's threads while the test reads from its own. That is why
        // the counter is atomic and the two strings are written and read under the mutex. They are
        // stored before the answer is sent, so a test that has seen the load finish reads the
        // values of that request.
        server_.Get("/page", [this](const httplib::Request& request, httplib::Response& response) {
            ++requests;
            std::lock_guard lock(mutex_);
            userAgent_ = request.get_header_value("User-Agent");
            probe_ = request.get_header_value("X-Probe");
            response.set_content("<title>Served</title><p id='p'>served page</p>", "text/html");
        });
        // One request per connection, so that stopping never waits for an idle keep-alive.
        server_.set_keep_alive_max_count(1);
        // Port 0 of the system's choosing: the call returns the number it got, or -1 on failure,
        // which valid() turns into false.
        port = server_.bind_to_any_port("127.0.0.1");
        // Connections wait in the listening socket's backlog until the loop accepts them.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    // The thread has to be joined here, before the members go: it uses the server, and a
    // std::thread destroyed while joinable ends the program. The wait before stop() covers a
    // server destroyed right after it was made, as the test of a closed port does; a failed bind
    // skips the wait, since its loop would never be running.
    ~PageServer() {
        // stop() only ends a loop that has started.
        while (thread_.joinable() && !server_.is_running() && port > 0) std::this_thread::yield();
        server_.stop();
        thread_.join();
    }
    // Returns a copy taken under the lock, so the caller never holds a reference to a string that
    // a later request could overwrite.
    std::string userAgent() {
        std::lock_guard lock(mutex_);
        return userAgent_;
    }
    std::string probe() {
        std::lock_guard lock(mutex_);
        return probe_;
    }
    // For HTTPS the first half is also false when the certificate or the key could not be loaded,
    // so tests assert this before they build a URL.
    bool valid() const { return server_.is_valid() && port > 0; }

    int port = -1;
    std::atomic<int> requests{0};

private:
    ServerType server_;
    std::thread thread_;
    std::mutex mutex_;
    std::string userAgent_;
    std::string probe_;
};

// Dereferences the parsed URL without a check, so it is only for strings known to be well formed.
URLRequest requestFor(const std::string& url) { return URLRequest(*URL::fromString(url)); }

// True once an event at index `from` or later is "finish" or begins with "fail", which takes in
// longer entries such as "failProvisional NSURLErrorDomain -1004". The delegate's list grows over
// a whole test, so callers pass the list's size from before a load; otherwise the end of an
// earlier load would count as the end of this one.
bool ended(const RecordingNavigationDelegate& d, size_t from) {
    for (size_t i = from; i < d.events.size(); ++i) {
        if (d.events[i] == "finish" || d.events[i].rfind("fail", 0) == 0) return true;
    }
    return false;
}

TEST(WebViewLoadingTest, LoadsReloadsAndFailsOverHTTP) {
    PageServer<httplib::Server> server;
    ASSERT_TRUE(server.valid());
    auto delegate = std::make_shared<RecordingNavigationDelegate>();
    auto webView = WKWebView::make(CGRectMake(0, 0, 320, 200));
    webView->setNavigationDelegate(delegate);
    // Set before the first load, because the server checks the header of that very request.
    webView->setCustomUserAgent("LoadingTest/2.0");

    std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/page";
    URLRequest request = requestFor(url);
    request.setValueForHTTPHeaderField("yes", "X-Probe");
    auto navigation = webView->loadRequest(request);
    ASSERT_NE(navigation, nullptr);
    ASSERT_TRUE(waitFor([&] { return ended(*delegate, 0); }));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "commit", "finish"}));
    EXPECT_EQ(delegate->navigations.front(), navigation) << "the navigation returned by the load";
    EXPECT_EQ(delegate->decisions.front().url, url);
    EXPECT_EQ(server.userAgent(), "LoadingTest/2.0");
    EXPECT_EQ(server.probe(), "yes") << "header fields of the request are sent";
    auto text = evaluate(*webView, "document.getElementById('p').textContent");
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text.value(), Value("served page"));
    // The title is a property of its own that the engine announces on its way, not part of the load.
    EXPECT_TRUE(waitFor([&] { return webView->title() == "Served"; })) << webView->title();

    // From here on each load is judged by the events after this index, as the one delegate serves
    // all loads of the test.
    size_t before = delegate->events.size();
    auto reload = webView->reload();
    ASSERT_NE(reload, nullptr);
    ASSERT_TRUE(waitFor([&] { return ended(*delegate, before); }));
    EXPECT_EQ(delegate->events.back(), "finish");
    EXPECT_EQ(delegate->decisions.back().type, WKNavigationType::Reload);
    // One request for the load and one for the reload: the reload went back to the server instead
    // of being answered from a cache.
    EXPECT_EQ(server.requests.load(), 2);

    // Nothing listens on a port of a server that has gone.
    int closedPort = 0;
    {
        // Binding and then destroying a server yields a port number that was free a moment ago,
        // and its destructor has closed the socket by the time the block ends.
        PageServer<httplib::Server> gone;
        closedPort = gone.port;
    }
    before = delegate->events.size();
    webView->loadRequest(requestFor("http://127.0.0.1:" + std::to_string(closedPort) + "/page"));
    ASSERT_TRUE(waitFor([&] { return ended(*delegate, before); }));
    EXPECT_EQ(delegate->events.back(), "failProvisional NSURLErrorDomain -1004") << "cannot connect to host";
    const auto& info = delegate->errors.back().userInfo();
    ASSERT_TRUE(info.count(kURLErrorFailingURLStringErrorKey));
    EXPECT_EQ(info.at(kURLErrorFailingURLStringErrorKey).stringValue(),
              "http://127.0.0.1:" + std::to_string(closedPort) + "/page");

    // A load we stop is reported cancelled, once, and not tried again. The server's socket
    // listens but never accepts, so the load waits for an answer until stopped.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one at bind(); getsockname() then
    // writes the chosen port into the same structure, in network byte order, hence the ntohs()
    // below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), length), 0);
    // The kernel completes connections for a listening socket by itself. The load therefore
    // connects and sends its request, but no answer ever comes, which is different from the
    // refused connection above.
    ASSERT_EQ(listen(silent, 4), 0);
    getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    before = delegate->events.size();
    webView->loadRequest(requestFor("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/page"));
    // Stopping only after the first event makes the count at the end exact: that event is the
    // start, and the cancellation is the second.
    ASSERT_TRUE(waitFor([&] { return delegate->events.size() > before; }));
    webView->stopLoading();
    ASSERT_TRUE(waitFor([&] { return ended(*delegate, before); }));
    EXPECT_EQ(delegate->events.back(), "failProvisional NSURLErrorDomain -999");
    // The condition is never met, so this is a plain wait of half a second in which a second
    // failure or a retry would show up in the events.
    waitFor([] { return false; }, 0.5);
    EXPECT_EQ(delegate->events.size(), before + 2) << "start and the one failure, nothing after";
    close(silent);
}

// A bundle folder whose Info.plist lists `authorities` (copied into it) as development
// certificates; made the main bundle for the test's lifetime.
class DevelopmentBundle {
public:
    // For two authorities the folder gets certs/ca0.pem and certs/ca1.pem, and the list in
    // Info.plist holds those paths relative to the folder. The process id in the folder's name
    // keeps test programs that run side by side apart.
    DevelopmentBundle(const std::string& name, const std::vector<std::string>& authorityPaths) {
        namespace fs = std::filesystem;
        folder_ = (fs::temp_directory_path() / ("web-bundle-" + name + "-" + std::to_string(::getpid()))).string();
        // Leftovers of a run that ended early would make copy_file throw, since by default it
        // refuses a target that exists.
        fs::remove_all(folder_);
        fs::create_directories(folder_ + "/certs");
        Value::Array listed;
        for (size_t i = 0; i < authorityPaths.size(); ++i) {
            std::string relative = "certs/ca" + std::to_string(i) + ".pem";
            fs::copy_file(authorityPaths[i], folder_ + "/" + relative);
            listed.push_back(Value(relative));
        }
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // list is complete on disk before the folder becomes the main bundle.
        std::ofstream(folder_ + "/Info.plist")
            << Value::dictionary({{"CFBundleIdentifier", Value("com.sonvale.webtests")},
                                  {"DevelopmentTrustedCertificates", Value(std::move(listed))}})
                   .toJSON();
        Bundle::setMainBundlePath(folder_);
    }
    ~DevelopmentBundle() { std::filesystem::remove_all(folder_); }

private:
    std::string folder_;
};

TEST(WebViewLoadingTest, HTTPSIsTrustedOnlyThroughTheBundlesAuthoritiesForTheNamedHost) {
    auto trusted = webtest::makeCertificates("web-trusted", "IP:127.0.0.1,DNS:localhost");
    auto otherHost = webtest::makeCertificates("web-otherhost", "DNS:elsewhere.test");
    auto stranger = webtest::makeCertificates("web-stranger", "IP:127.0.0.1");
    ASSERT_FALSE(trusted.folder.empty() || otherHost.folder.empty() || stranger.folder.empty());

    // `server` points at one of the three sets above and is also compared by address below, so the
    // sets have to outlive the table.
    struct Case {
        const char* what;
        const webtest::CertificateSet* server;
        std::vector<std::string> listed;
        bool loads;
    };
    // Refusals first: an allowed certificate stays allowed for the process.
    const Case cases[] = {
        {"no development authorities", &trusted, {}, false},
        {"another authority listed", &stranger, {trusted.authorityPath}, false},
        {"certificate for another host", &otherHost, {otherHost.authorityPath}, false},
        {"listed authority, named host", &trusted, {stranger.authorityPath, trusted.authorityPath}, true},
    };
    for (const auto& c : cases) {
        // Declared before the server and the web view and so destroyed after them: the authorities
        // stay on disk for as long as a page can load. Two cases in a row can share the name "o"
        // because each folder is removed at the end of its round.
        DevelopmentBundle bundle(c.server == &trusted ? "t" : "o", c.listed);
        PageServer<httplib::SSLServer> server(c.server->serverChainPath.c_str(), c.server->serverKeyPath.c_str());
        ASSERT_TRUE(server.valid()) << c.what;
        auto delegate = std::make_shared<RecordingNavigationDelegate>();
        auto webView = WKWebView::make(CGRectMake(0, 0, 320, 200));
        webView->setNavigationDelegate(delegate);
        // The host is the address itself. A certificate that names only elsewhere.test is refused
        // for it even though its own authority is listed.
        std::string url = "https://127.0.0.1:" + std::to_string(server.port) + "/page";
        auto navigation = webView->loadRequest(requestFor(url));
        ASSERT_TRUE(waitFor([&] { return ended(*delegate, 0); })) << c.what;
        if (c.loads) {
            EXPECT_EQ(delegate->events.back(), "finish") << c.what;
            EXPECT_EQ(delegate->count("start"), 1) << c.what << ": the retry continues the same navigation";
            EXPECT_EQ(delegate->navigations.back(), navigation) << c.what;
            auto text = evaluate(*webView, "document.getElementById('p').textContent");
            ASSERT_TRUE(text.ok()) << c.what << ": " << text.error().localizedDescription();
            EXPECT_EQ(text.value(), Value("served page")) << c.what;
            // The attempt that was retried ended in the TLS handshake, before any HTTP request was
            // sent, so the handler saw only the one that succeeded.
            EXPECT_EQ(server.requests.load(), 1) << c.what;
        } else {
            // NSURLErrorDomain uses -1202 for a server certificate that is not trusted. All three
            // refusals end with it, the wrong host included, and all while provisional, so no page
            // was committed.
            EXPECT_EQ(delegate->events.back(), "failProvisional NSURLErrorDomain -1202")
                << c.what << ": " << delegate->errors.back().localizedDescription();
            EXPECT_EQ(server.requests.load(), 0) << c.what;
        }
        // The view goes while its server and bundle still exist, and the loop is pumped until it
        // reports nothing left, so that work queued by the release does not run into the next
        // case.
        webView.reset();
        while (RunLoop::main().pump()) {
        }
    }
}

}  // namespace
