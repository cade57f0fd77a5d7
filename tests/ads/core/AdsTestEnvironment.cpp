#include "AdsTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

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
        keepRoot_ = shared != nullptr;
        std::filesystem::path root = shared ? std::filesystem::path(shared)
                                            : std::filesystem::temp_directory_path() /
                                                  ("ads-core-tests-" + std::to_string(::getpid()));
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
        std::ofstream(root / "bundle" / "Info.plist") << platform::Value(info).toJSON();
        platform::Bundle::setMainBundlePath((root / "bundle").string());
        root_ = root;
    }
    void TearDown() override {
        if (keepRoot_) return;
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

private:
    std::filesystem::path root_;
    bool keepRoot_ = false;
};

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
                           std::string& output) {
    const std::string command = variable + "=" + value + " /proc/" + std::to_string(::getpid()) +
                                "/exe --gtest_filter=" + test + " 2>&1";
    FILE* child = ::popen(command.c_str(), "r");
    if (!child) return false;
    output.clear();
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, child)) output.append(buffer, n);
    const bool exitedCleanly = ::pclose(child) == 0;
    return exitedCleanly && output.find("[  PASSED  ] 1 test") != std::string::npos &&
           output.find("SKIPPED") == std::string::npos;
}

}  // namespace adstest
