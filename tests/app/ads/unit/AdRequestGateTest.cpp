// Ad loads asked for before the consent flow allows ads wait, and run in order once it does.
#include <gtest/gtest.h>

#include <vector>

#include "app/ads/AdRequestGate.h"

namespace {

TEST(AdRequestGateTest, LoadsWaitForTheGateThenRunInOrderOnceAndAtOnceAfterwards) {
    app::AdRequestGate::resetForTesting();
    std::vector<int> ran;
    app::AdRequestGate::whenOpen([&] { ran.push_back(1); });
    app::AdRequestGate::whenOpen([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    app::AdRequestGate::open();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    app::AdRequestGate::open();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    app::AdRequestGate::whenOpen([&] { ran.push_back(3); });
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    app::AdRequestGate::resetForTesting();
}

}  // namespace
