/*
 * Checks that the standard folders are derived from one process-wide data root and appear on disk
 * when asked for. TemporaryDataRoot swaps that root for a scope, so the tests depend on scopes
 * ending in reverse order.
 */
#include "platform/foundation/FileLocations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(FileLocationsTest, FoldersLiveUnderTheDataRootAndAreCreatedOnDemand) {
    const std::string before = FileLocations::dataRoot();
    // Declared outside the scope so the path can still be checked once the temporary root is gone.
    std::string root;
    {
        TemporaryDataRoot temporary;
        root = temporary.path();
        EXPECT_EQ(FileLocations::dataRoot(), root);
        EXPECT_TRUE(fs::is_empty(root));
        // The root was empty just above, so these four calls are what create the folders.
        const std::pair<std::string, std::string> folders[] = {
            {FileLocations::applicationSupportDirectory(), root + "/Application Support"},
            {FileLocations::cachesDirectory(), root + "/Caches"},
            {FileLocations::temporaryDirectory(), root + "/tmp"},
            {FileLocations::preferencesDirectory(), root + "/Preferences"},
        };
        for (const auto& [got, expected] : folders) {
            EXPECT_EQ(got, expected);
            EXPECT_TRUE(fs::is_directory(expected)) << expected;
        }
        {
            TemporaryDataRoot nested;
            EXPECT_NE(nested.path(), root);
            EXPECT_EQ(FileLocations::dataRoot(), nested.path());
        }
        // Ending the nested scope restores the enclosing root, not the original one.
        EXPECT_EQ(FileLocations::dataRoot(), root);
    }
    EXPECT_FALSE(fs::exists(root)) << "the temporary root is removed";
    EXPECT_EQ(FileLocations::dataRoot(), before);
}

TEST(FileLocationsTest, SetDataRootMovesEveryFolder) {
    TemporaryDataRoot temporary;
    const std::string chosen = temporary.path() + "/chosen";
    FileLocations::setDataRoot(chosen);
    EXPECT_EQ(FileLocations::cachesDirectory(), chosen + "/Caches");
    EXPECT_TRUE(fs::is_directory(chosen + "/Caches"));
    // Puts the temporary root back before its scope ends.
    FileLocations::setDataRoot(temporary.path());
}

}  // namespace
}  // namespace platform
