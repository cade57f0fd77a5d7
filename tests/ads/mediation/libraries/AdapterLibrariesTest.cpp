// Adapter libraries: a folder's libraries loaded in name order, each that cannot register logged
// and skipped, and the adapters folder that the development bundle names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "ads/mediation/setup/GADAdapterLibraries.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ClassRegistry.h"
#include "tests/ads/SDKConsole.h"

namespace {

using Strings = std::vector<std::string>;

const std::string kFixtures = ADAPTER_FIXTURES_DIR;

// The console lines about skipped libraries, in order.
Strings skippedLines(const adstest::SDKConsole& log) {
    Strings lines;
    for (const auto& entry : log.entries()) {
        if (entry.message.rfind("<Zivire> Skipped adapter library ", 0) == 0) lines.push_back(entry.message);
    }
    return lines;
}

TEST(AdapterLibraries, OnlyALibraryThatRegistersIsKeptTheOthersAreLoggedAndSkipped) {
    adstest::SDKConsole log;
    platform::ClassRegistry registry;
    const Strings loaded = GADLoadAdapterLibrariesInFolder(kFixtures, registry);
    EXPECT_EQ(loaded, Strings{kFixtures + "/b_registers.so"});
    EXPECT_TRUE(registry.classExists("LibraryFixtureAdapter"));
    EXPECT_TRUE(registry.create("LibraryFixtureAdapter"));

    const Strings lines = skippedLines(log);
    ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
    // The loader's own reason for a file that is no shared object follows the name.
    EXPECT_EQ(lines[0].rfind("<Zivire> Skipped adapter library " + kFixtures + "/a_not_an_object.so: ", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1], "<Zivire> Skipped adapter library " + kFixtures +
                            "/c_no_entry_point.so: it has no GADRegisterAdapterClasses");
    EXPECT_EQ(lines[2], "<Zivire> Skipped adapter library " + kFixtures + "/d_answers_false.so: its registration failed");
    EXPECT_EQ(lines[3], "<Zivire> Skipped adapter library " + kFixtures +
                            "/e_throws.so: its registration threw no licence key");
}

TEST(AdapterLibraries, AFolderThatIsMissingLoadsNothing) {
    adstest::SDKConsole log;
    platform::ClassRegistry registry;
    EXPECT_TRUE(GADLoadAdapterLibrariesInFolder(kFixtures + "/missing", registry).empty());
    EXPECT_TRUE(skippedLines(log).empty());
}

// The development bundle (the one ./run and the application's tests copy) names the folder the
// build puts the adapters in, so the application loads the test network's adapter from it.
TEST(AdapterLibraries, TheDevelopmentBundleNamesTheBuiltAdaptersFolder) {
    const std::string previous = platform::Bundle::main()->bundlePath();
    platform::Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR);
    const auto folder = GADAdaptersFolder();
    platform::Bundle::setMainBundlePath(previous);
    ASSERT_EQ(folder, std::optional<std::string>(SONVALE_ADAPTERS_DIR));

    platform::ClassRegistry registry;
    EXPECT_EQ(GADLoadAdapterLibrariesInFolder(*folder, registry),
              Strings{std::string(SONVALE_ADAPTERS_DIR) + "/GADMediationAdapterTestNetwork.so"});
    EXPECT_TRUE(registry.classExists("GADMediationAdapterTestNetwork"));
}

}  // namespace
