// "dev-build" from the provisioning profile: the value that follows "get-task-allow".
#include <gtest/gtest.h>

#include "ads/core/crash/GADCrashReporter.h"

namespace {

TEST(DevelopmentBuildFlag, ReadsTheValueAfterGetTaskAllow) {
    struct Case {
        std::optional<std::string> profile;
        const char* flag;
    };
    // Counted from the key name, the first three "<" are those of "</key>", of "<true/>" and of
    // the following "<key>". The fourth case ends after the second, so it gives "0" although its
    // value is true.
    const Case cases[] = {
        {"<dict><key>get-task-allow</key>\n<true/>\n<key>x</key></dict>", "1"},
        {"<dict><key>get-task-allow</key><false/><key>x</key></dict>", "0"},
        {"<dict><key>aps-environment</key><true/></dict>", "0"},
        {"<key>get-task-allow</key><true/>", "0"},  // no third "<"
        {"", "0"},
        {std::nullopt, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(GADDevelopmentBuildFlag(c.profile), c.flag) << c.profile.value_or("(none)");
}

}  // namespace
