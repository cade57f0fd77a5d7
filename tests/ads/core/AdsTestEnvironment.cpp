/*
 * Prepares the data root and bundle that the test program runs against, and gives tests a way to
 * wait on the main run loop and to run one test in a child process. The Environment is registered
 * with gtest during static initialisation, so its SetUp runs before the first test and its
 * TearDown after the last. SetUp fills gDataRoot, which dataRoot() hands out, so it is not to be
 * asked for earlier. runTestInFreshProcess starts the same executable again, and that child goes
 * through SetUp for itself.
 */
#include "AdsTestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLocations.h"

namespace adstest {

namespace {

std::string gDataRoot;

platform::Value::Dictionary makeHosts() {
    return {
        {"AdServerHost", platform::Value("ads.test.example:8443")},
        {"AdStaticContentHost", platform::Value("static.test.example:8443")},
        {"AdRegionalStaticContentHost", platform::Value("regional.test.example")},
        {"AdSyndicationHost", platform::Value("syndication.test.example:9443")},
        {"AdServicesHost", platform::Value("services.test.example")},
        {"AdVendorWebHost", platform::Value("vendor.test.example")},
        {"AdReportHost", platform::Value("report.test.example")},
        {"AdInspectorHost", platform::Value("inspector.test.example")},
        {"AdVideoHost", platform::Value("video.test.example")},
    };
}

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        // A test that spans processes hands its children one root, which outlives each of them.
        const char* shared = std::getenv(kSharedRootVariable);
        // A root handed over by the environment is neither cleared here nor removed in TearDown,
        // so what one process leaves there is found by the next.
        keepRoot_ = shared != nullptr;
        std::filesystem::path root = shared ? std::filesystem::path(shared)
                                            : std::filesystem::temp_directory_path() /
                                                  ("ads-core-tests-" + std::to_string(::getpid()));
        // Process IDs come round again, so a folder left by a run that never reached TearDown may
        // already have this name.
        if (!keepRoot_) std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "data");
        std::filesystem::create_directories(root / "bundle");
        gDataRoot = (root / "data").string();
        platform::FileLocations::setDataRoot(gDataRoot);

        platform::Value::Dictionary info = hostValues();
        info["CFBundleIdentifier"] = platform::Value("com.sonvale.ads-tests");
        info["CFBundleShortVersionString"] = platform::Value("5");
        info["CFBundleVersion"] = platform::Value("1.2.3.4");
        info["GADApplicationIdentifier"] = platform::Value("zv-app-pub-0000000000000000~0000000000");
        // Written as JSON. The temporary stream closes at the end of the statement, so the file is
        // complete before the bundle path is set.
        std::ofstream(root / "bundle" / "Info.plist") << platform::Value(info).toJSON();
        platform::Bundle::setMainBundlePath((root / "bundle").string());
        root_ = root;
    }
    void TearDown() override {
        if (keepRoot_) return;
        // With an error_code a failed removal is ignored instead of throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

private:
    std::filesystem::path root_;
    bool keepRoot_ = false;
};

// Initialising this constant is what registers the environment; gtest takes ownership of the
// object.
const bool kRegistered = [] {
    ::testing::AddGlobalTestEnvironment(new Environment());
    return true;
}();

}  // namespace

const platform::Value::Dictionary& hostValues() {
    static const platform::Value::Dictionary hosts = makeHosts();
    return hosts;
}

const std::string& dataRoot() { return gDataRoot; }

bool waitUntil(const std::function<bool()>& condition, double seconds) {
    return platform::RunLoop::main().runUntil(condition, seconds);
}

bool runTestInFreshProcess(const std::string& test, const std::string& variable, const std::string& value,
                           std::string& output, std::chrono::seconds limit) {
    output.clear();
    int pipeEnds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child's program; the copies dup2
    // makes for stdout and stderr do not inherit the flag and stay open.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=" + test;
    // Parent and child both call setpgid, so the group exists before the parent can signal it,
    // whichever of them runs first.
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return false;
    }
    if (child == 0) {
        // A group of its own, so that whatever the child starts is killed with it.
        ::setpgid(0, 0);
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::setenv(variable.c_str(), value.c_str(), 1);
        // The child runs the one test it is named, whichever shard of the program its parent is.
        for (const char* sharding : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"}) {
            ::unsetenv(sharding);
        }
        ::execl(self.c_str(), self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(child, child);
    ::close(pipeEnds[1]);

    // Read until the child exits, not until the pipe closes: a helper process the child started
    // may hold the pipe open after it. A child that never ends is killed at the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    bool exited = false;
    bool timedOut = false;
    char buffer[4096];
    while (!exited) {
        pollfd readable{pipeEnds[0], POLLIN, 0};
        // The 100 ms limit brings the loop back to waitpid and the deadline even when the child
        // prints nothing.
        if (::poll(&readable, 1, 100) > 0) {
            const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
            if (n > 0) output.append(buffer, static_cast<size_t>(n));
        }
        // WNOHANG gives 0 while the child runs, so this turns true only once the child is reaped
        // and `status` is filled in.
        exited = ::waitpid(child, &status, WNOHANG) == child;
        if (!exited && std::chrono::steady_clock::now() >= deadline) {
            timedOut = true;
            ::kill(-child, SIGKILL);
            exited = ::waitpid(child, &status, 0) == child;
        }
    }
    ::kill(-child, SIGKILL);
    ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    // Collects what was still in the pipe when the child ended. The descriptor no longer blocks,
    // so an empty pipe gives -1 and a closed one 0, and either ends the loop.
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
    ::close(pipeEnds[0]);
    if (timedOut) {
        output += "\n[killed: " + test + " still running after " + std::to_string(limit.count()) + " s]\n";
        return false;
    }
    // Exit code 0 is not enough, because a skipped test, or a filter that matches none, can end
    // with it too. The summary must therefore name one passed test, and the word SKIPPED anywhere
    // in the output counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && output.find("[  PASSED  ] 1 test") != std::string::npos &&
           output.find("SKIPPED") == std::string::npos;
}

}  // namespace adstest
