// The launch observation: once the application announces its launch, the early activities run
// (settings, adapter settings and storage made, then the main-thread part), unless Info.plist
// delays them with "GADDelayInitialization". Each case runs in a fresh process, since the
// activities run once per process.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "AdsTestEnvironment.h"
#include "ads/core/app/GADApplication.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"
#include "platform/ui/kit/UIApplication.h"

namespace {

constexpr const char* kCaseVariable = "ADS_TESTS_LAUNCH_CASE";

// Runs only as the process that LaunchObservation starts.
TEST(LaunchChild, EarlyActivitiesFollowTheLaunch) {
    const char* which = std::getenv(kCaseVariable);
    if (!which) GTEST_SKIP() << "runs only as a fresh process";
    const bool delayed = std::string(which) == "delayed";

    const std::filesystem::path bundle = std::filesystem::path(adstest::dataRoot()).parent_path() / "launch-bundle";
    std::filesystem::create_directories(bundle);
    platform::Value::Dictionary info = adstest::hostValues();
    info["CFBundleIdentifier"] = platform::Value("com.sonvale.ads-tests");
    info["GADApplicationIdentifier"] = platform::Value("zv-app-pub-0000000000000000~0000000000");
    info["GADDelayInitialization"] = platform::Value(delayed);
    std::ofstream(bundle / "Info.plist") << platform::Value(info).toJSON();
    platform::Bundle::setMainBundlePath(bundle.string());

    GADApplication::load();
    auto application = GADApplication::sharedInstance();
    EXPECT_FALSE(application->mainThreadEarlyActivitiesCalled()) << "nothing runs before the launch";
    platform::UIApplication::sharedApplication()->didFinishLaunching();
    if (delayed) {
        EXPECT_FALSE(adstest::waitUntil([&] { return application->mainThreadEarlyActivitiesCalled(); }, 1));
    } else {
        EXPECT_TRUE(adstest::waitUntil([&] { return application->mainThreadEarlyActivitiesCalled(); }));
    }
}

TEST(LaunchObservation, RunsTheEarlyActivitiesUnlessInfoPlistDelaysThem) {
    for (const char* which : {"started", "delayed"}) {
        SCOPED_TRACE(which);
        std::string output;
        EXPECT_TRUE(adstest::runTestInFreshProcess("LaunchChild.EarlyActivitiesFollowTheLaunch", kCaseVariable, which,
                                                   output))
            << output;
    }
}

}  // namespace
