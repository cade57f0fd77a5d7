// Reading the processor time of a process's main thread from the system's stat text.

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/web/gtk/ProcessorTime.h"

namespace {

using platform::web::mainThreadProcessorSeconds;
using platform::web::processorSecondsFromStat;

// An empty `seconds` means that the text must be refused.
struct StatCase {
    const char* stat;
    std::optional<double> seconds;
};

TEST(ProcessorTimeTest, UserAndSystemTicksOfTheStatTextAreSummedInSeconds) {
    // The expected seconds are fixed numbers that hold only at this tick rate: 250 + 50 ticks give
    // 3.0, and 7 + 3 give 0.1.
    ASSERT_EQ(sysconf(_SC_CLK_TCK), 100) << "the cases count a hundred ticks a second";
    // Fields count from the last closing parenthesis, because a process name may itself hold
    // spaces and parentheses, as "(a) b (c)" does. From there the state is field 1 and the two
    // tick counts are fields 12 and 13; a missing or non-numeric count refuses the text.
    const StatCase cases[] = {
        {"4242 (WebKitWebProces) R 4000 4242 4000 0 -1 4194560 1234 0 5 0 250 50 0 0 20 0 12 0 99 1", 3.0},
        {"4242 (a) b (c) S 1 2 3 4 5 6 7 8 9 10 7 3 0 0", 0.1},
        {"4242 (name) S 1 2 3 4 5 6 7 8 9 10 250", std::nullopt},
        {"4242 (name) S 1 2 3 4 5 6 7 8 9 10 x 50", std::nullopt},
        {"4242 name S 1 2 3 4 5 6 7 8 9 10 250 50", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto seconds = processorSecondsFromStat(c.stat);
        // Presence is asserted first, so that both optionals hold a number when they are compared.
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value()) << c.stat;
        if (seconds) EXPECT_DOUBLE_EQ(*seconds, *c.seconds) << c.stat;
    }
}

TEST(ProcessorTimeTest, OnlyAProcessThatExistsHasATime) {
    EXPECT_TRUE(mainThreadProcessorSeconds(getpid()).has_value());
    EXPECT_FALSE(mainThreadProcessorSeconds(0).has_value());
    EXPECT_FALSE(mainThreadProcessorSeconds(-1).has_value());
}

}  // namespace
