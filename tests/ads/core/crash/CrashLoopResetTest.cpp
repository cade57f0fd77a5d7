// A crash loop resets the SDK's settings: each crashed process adds one to the crash count, and
// the start-up that finds the count at "cld:crashes_needed_before_clearing" (2 by default) opens
// the settings store with its defaults. Each start and crash is a process of its own over a data
// root of its own.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "AdsTestEnvironment.h"
#include "CrashTestSupport.h"

namespace {

TEST(CrashLoopReset, StartUpResetsTheSettingsOnceTheConfiguredNumberOfCrashesIsReached) {
    const std::string root = (std::filesystem::path(adstest::dataRoot()).parent_path() / "crash-loop").string();
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    auto start = [&](const std::string& marker) {
        crashtest::ChildResult result = crashtest::runChild(root, {"start", "cr:identifier", marker});
        EXPECT_EQ(result.exitCode, 0);
        return result.output;
    };
    auto crash = [&] { EXPECT_EQ(crashtest::runChild(root, {"segv"}).signal, SIGSEGV); };

    EXPECT_EQ(start("kept-1"), "cr:identifier=zvob-apps-report-exception\n");
    EXPECT_EQ(start("kept-2"), "cr:identifier=kept-1\n");
    crash();
    EXPECT_EQ(start("kept-3"), "cr:identifier=kept-2\n") << "one crash is below the rule";
    crash();
    EXPECT_EQ(start("kept-4"), "cr:identifier=zvob-apps-report-exception\n") << "two crashes reset";
}

}  // namespace
