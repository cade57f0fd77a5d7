// Who installed the application, read from the process's environment and executable.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/system/AppDistributor.h"

namespace platform {
namespace {

TEST(AppDistributor, InstallationKindsFromTheEnvironment) {
    struct Case {
        const char* variable;
        AppDistributor expected;
    };
    for (const Case& c : {Case{"FLATPAK_ID", {AppDistributorKind::Marketplace, "flatpak"}},
                          Case{"SNAP_NAME", {AppDistributorKind::Marketplace, "snap"}},
                          Case{"APPIMAGE", {AppDistributorKind::Web, {}}}}) {
        ::setenv(c.variable, "org.example.Radio", 1);
        EXPECT_EQ(AppDistributorQuery::current(), c.expected) << c.variable;
        ::unsetenv(c.variable);
    }
    // The test program runs from its build folder, not from a system package.
    EXPECT_EQ(AppDistributorQuery::current(), (AppDistributor{AppDistributorKind::Other, {}}));
}

TEST(AppDistributor, TestAnswerIncludingAFailedQuery) {
    AppDistributorQuery::setAnswerForTesting(std::nullopt);
    EXPECT_EQ(AppDistributorQuery::current(), std::nullopt);
    AppDistributorQuery::resetForTesting();
    EXPECT_NE(AppDistributorQuery::current(), std::nullopt);
}

}  // namespace
}  // namespace platform
