// The collection helpers' reports name the line of the function that called them.
#include <gtest/gtest.h>

#include "ads/core/logging/GADEventLog.h"
#include "ads/core/util/GADCollectionHelpers.h"

// Adds nothing to an array from a named function and checks that the single report carries that
// name; C linkage keeps the symbol unmangled, and noinline keeps a frame of its own in the call
// stack.
extern "C" [[gnu::noinline]] void sonvaleAddsNothingToAnArray() {
    GADArray array;
    GADArrayAddObject(&array, std::nullopt);
}

namespace {

TEST(CollectionHelpersCallStack, NilAdditionNamesTheCaller) {
    std::vector<std::string> reports;
    GADSetErrorEventObserverForTesting([&](const std::string& message) { reports.push_back(message); });
    sonvaleAddsNothingToAnArray();
    // The observer refers to the local vector, so it is removed before that goes.
    GADSetErrorEventObserverForTesting(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(". Call stack: ads_core_crash_tests sonvaleAddsNothingToAnArray+0x"), std::string::npos)
        << reports[0];
}

}  // namespace
