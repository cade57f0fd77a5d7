// A test run in a child process never holds its parent longer than its limit, whatever the child
// or the processes it starts do.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "AdsTestEnvironment.h"

namespace {

constexpr const char* kChildVariable = "SONVALE_FRESH_PROCESS_CHILD";

bool inChild() { return std::getenv(kChildVariable) != nullptr; }

}  // namespace

TEST(FreshProcessChild, NeverEnds) {
    if (!inChild()) GTEST_SKIP() << "run by FreshProcess.AChildThatNeverEndsIsKilledAtItsLimit";
    std::puts("still here");
    std::fflush(stdout);
    for (;;) ::pause();
}

TEST(FreshProcessChild, LeavesAHelperHoldingItsOutput) {
    if (!inChild()) GTEST_SKIP() << "run by FreshProcess.AHelperLeftBehindDoesNotHoldTheParent";
    if (::fork() == 0) {
        for (;;) ::pause();
    }
}

TEST(FreshProcess, AChildThatNeverEndsIsKilledAtItsLimit) {
    std::string output;
    // Long enough for the child to start and print on a loaded machine, where starting a program
    // linked with the web engine under the sanitizers has taken more than 2 s.
    EXPECT_FALSE(adstest::runTestInFreshProcess("FreshProcessChild.NeverEnds", kChildVariable, "1", output,
                                                std::chrono::seconds(10)));
    EXPECT_NE(output.find("still here"), std::string::npos) << output;
    EXPECT_NE(output.find("[killed: FreshProcessChild.NeverEnds still running after 10 s]"), std::string::npos) << output;
}

TEST(FreshProcess, AHelperLeftBehindDoesNotHoldTheParent) {
    std::string output;
    EXPECT_TRUE(adstest::runTestInFreshProcess("FreshProcessChild.LeavesAHelperHoldingItsOutput", kChildVariable, "1",
                                               output, std::chrono::seconds(30)))
        << output;
    EXPECT_EQ(output.find("[killed:"), std::string::npos) << output;
}
