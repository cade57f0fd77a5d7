// The development certificate authority is trusted only by the development bundle, and even
// there only for the loopback names the devserver answers on: its key lies in the build folder,
// so anyone with the build could sign for any other name.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include "SessionTestSupport.h"
#include "platform/net/URLError.h"

namespace platform {
namespace {

using namespace platform::testing;
namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A server certificate for `names` (subjectAltName syntax) signed by the development authority,
// as certificate and key files in `folder`; false when openssl fails.
bool signWithDevelopmentAuthority(const fs::path& folder, const std::string& names) {
    fs::create_directories(folder);
    std::ofstream(folder / "server.ext") << "basicConstraints=critical,CA:FALSE\n"
                                            "keyUsage=critical,digitalSignature,keyEncipherment\n"
                                            "extendedKeyUsage=serverAuth\nsubjectAltName="
                                         << names << "\n";
    const std::string in = "cd '" + folder.string() + "' && openssl ";
    const std::string quiet = " >/dev/null 2>&1";
    return std::system((in + "req -new -newkey rsa:2048 -nodes -subj '/CN=Sonvale test server' -keyout server.key -out server.csr" +
                        quiet).c_str()) == 0 &&
           std::system((in + "x509 -req -in server.csr -CA '" + devserver::developmentCAFile() + "' -CAkey '" +
                        devserver::developmentCAKeyFile() + "' -set_serial 7 -days 2 -extfile server.ext -out server.pem" +
                        quiet).c_str()) == 0;
}

class DevelopmentTrustTest : public ::testing::Test {
protected:
    void SetUp() override { server(); }
    void TearDown() override { Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR); }
};

TEST_F(DevelopmentTrustTest, TheShippedBundleTrustsNoDevelopmentAuthority) {
    const fs::path shipped = SONVALE_BUILT_BUNDLE_DIR;
    auto info = Value::fromJSON(readFile(shipped / "Info.plist"));
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->find("DevelopmentTrustedCertificates"), nullptr);
    EXPECT_FALSE(fs::exists(shipped / "certs"));

    // A server of its own, so that no connection trusted before is reused.
    Bundle::setMainBundlePath(shipped.string());
    devserver::DevServer other(devserver::DevServer::Options{.registerRoutes = false});
    ASSERT_TRUE(other.start());
    const FetchResult result = fetch(URLRequest(*URL::fromString(other.tlsBaseURL() + "/anything")));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), URLErrorServerCertificateUntrusted);
}

TEST_F(DevelopmentTrustTest, TheDevelopmentAuthorityVouchesOnlyForLoopbackNames) {
    struct Case {
        const char* names;
        bool trusted;
    };
    const Case cases[] = {
        {"IP:127.0.0.1", true},
        {"IP:127.0.0.1,DNS:localhost", true},
        {"IP:127.0.0.1,DNS:radio.sonvale.example", false},
        {"IP:127.0.0.1,DNS:localhost.sonvale.example", false},
        {"IP:127.0.0.1,IP:192.0.2.1", false},
    };
    Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR);
    const fs::path root = fs::temp_directory_path() / ("dev-trust-" + std::to_string(::getpid()));
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        const fs::path folder = root / std::to_string(index++);
        ASSERT_TRUE(signWithDevelopmentAuthority(folder, c.names)) << "openssl could not sign";
        devserver::DevServer::Options options;
        options.certificateFile = (folder / "server.pem").string();
        options.privateKeyFile = (folder / "server.key").string();
        options.registerRoutes = false;
        devserver::DevServer signedServer(options);
        signedServer.addRoute("GET", "/hello", [](const devserver::Request&, devserver::Response& response) {
            response.body = "hello";
        });
        ASSERT_TRUE(signedServer.start());
        const FetchResult result = fetch(URLRequest(*URL::fromString(signedServer.tlsBaseURL() + "/hello")));
        if (c.trusted) {
            EXPECT_FALSE(result.error) << result.error->localizedDescription() << " "
                                       << Value(result.error->userInfo()).toJSON();
            EXPECT_EQ(result.data ? text(*result.data) : "", "hello");
        } else {
            ASSERT_TRUE(result.error);
            EXPECT_EQ(result.error->code(), URLErrorServerCertificateUntrusted);
            EXPECT_EQ(signedServer.requestCount("/hello"), 0u);
        }
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

// Whether a fresh server's certificate (signed by the development authority) is trusted while
// the main bundle is the shipped one, which trusts no authority of its own, at `bundleFolder`.
bool shippedBundleTrustsAFreshServer(const fs::path& bundleFolder) {
    fs::create_directories(bundleFolder.parent_path());
    fs::copy(SONVALE_BUILT_BUNDLE_DIR, bundleFolder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Bundle::setMainBundlePath(bundleFolder.string());
    devserver::DevServer other(devserver::DevServer::Options{.registerRoutes = false});
    other.addRoute("GET", "/hello", [](const devserver::Request&, devserver::Response& response) { response.body = "hello"; });
    if (!other.start()) return false;
    const FetchResult result = fetch(URLRequest(*URL::fromString(other.tlsBaseURL() + "/hello")));
    return !result.error && result.data && text(*result.data) == "hello";
}

// The system's authorities come from its certificate folder (read as chains ask) and its
// certificate file (read once): both stay trusted in a store made again for another bundle.
TEST_F(DevelopmentTrustTest, TheSystemsAuthoritiesStayTrustedWhenTheBundleChanges) {
    const fs::path root = fs::temp_directory_path() / ("system-trust-" + std::to_string(::getpid()));
    const fs::path folder = root / "certs";
    fs::create_directories(folder);
    const std::string hash = "openssl x509 -hash -noout -in '" + devserver::developmentCAFile() + "'";
    ASSERT_EQ(std::system(("cp '" + devserver::developmentCAFile() + "' '" + folder.string() + "'/$(" + hash + ").0").c_str()), 0);

    ::setenv("SSL_CERT_DIR", folder.c_str(), 1);
    EXPECT_TRUE(shippedBundleTrustsAFreshServer(root / "a" / "bundle"));
    EXPECT_TRUE(shippedBundleTrustsAFreshServer(root / "b" / "bundle"));
    ::unsetenv("SSL_CERT_DIR");

    // The file is read with the process's first connection: a process of its own reads it.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    ::setenv("SSL_CERT_FILE", devserver::developmentCAFile().c_str(), 1);
    EXPECT_EXIT(::_exit(shippedBundleTrustsAFreshServer(root / "c" / "bundle") &&
                                  shippedBundleTrustsAFreshServer(root / "d" / "bundle")
                              ? 0
                              : 1),
                ::testing::ExitedWithCode(0), "");
    ::unsetenv("SSL_CERT_FILE");
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

// Reading the trust store can take seconds (the system's certificates on a busy machine), and a
// server times a handshake from the connection on: the store is read before the connection
// opens. Here the bundle's certificate file is a pipe that the test fills once it has seen that
// no connection came while the store was being read.
TEST_F(DevelopmentTrustTest, TheTrustIsReadBeforeTheConnectionOpens) {
    const fs::path bundle = fs::temp_directory_path() / ("slow-trust-" + std::to_string(::getpid()));
    fs::create_directories(bundle / "certs");
    std::ofstream(bundle / "Info.plist") << R"({"DevelopmentTrustedCertificates": ["certs/slow.pem"]})";
    ASSERT_EQ(::mkfifo((bundle / "certs" / "slow.pem").c_str(), 0600), 0);

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    Bundle::setMainBundlePath(bundle.string());
    std::atomic<bool> finished{false};
    const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    URLSession::shared()
        ->dataTask(*URL::fromString(url), [&finished](auto, auto, auto) { finished = true; })
        ->resume();
    pollfd waiting{listener, POLLIN, 0};
    EXPECT_EQ(::poll(&waiting, 1, 1000), 0) << "a connection opened while the trust store was being read";

    // Filling the pipe lets the read, then the connection, go on. The pipe opens for writing
    // only once its reader is there.
    int pipe = -1;
    ASSERT_TRUE(waitFor([&] {
        pipe = ::open((bundle / "certs" / "slow.pem").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return pipe >= 0;
    })) << "the trust store was never read";
    const std::string authority = readFile(devserver::developmentCAFile());
    ::fcntl(pipe, F_SETFL, 0);
    EXPECT_EQ(::write(pipe, authority.data(), authority.size()), static_cast<ssize_t>(authority.size()));
    ::close(pipe);
    EXPECT_EQ(::poll(&waiting, 1, 30000), 1) << "no connection once the store was read";
    ::close(listener);
    EXPECT_TRUE(waitFor([&] { return finished.load(); }));
    std::error_code ignored;
    fs::remove_all(bundle, ignored);
}

}  // namespace
}  // namespace platform
