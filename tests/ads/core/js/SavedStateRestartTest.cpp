// The page's saved state across a restart: one process's page saves it, the next process's page
// gets it back when it is activated.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "SDKCoreTestSupport.h"
#include "ads/core/js/GADJSContextController.h"
#include "ads/core/storage/GADSQLStorage.h"

using platform::Value;
using namespace sdkcoretest;

namespace {

// The controller's page, from the devserver, which reports the state it was handed back at its
// activation.
std::shared_ptr<GADSDKCoreContext> loadDevServerPage() {
    setSettings({{"allow_early_networking_before_init", Value("1")},
                 {"sc_html_url", Value(serverURL(kStandardPath) + "?sdk=vira-sdk-i-v12.1.0")}});
    return sharedControllerPage();
}

bool inChild() { return std::getenv(adstest::kSharedRootVariable) != nullptr; }

}  // namespace

// The two launches of SavedState.SurvivesARestart, each in a process of its own.
TEST(SavedStateFirstLaunch, ThePageSavesItsState) {
    if (!inChild()) GTEST_SKIP() << "run by SavedState.SurvivesARestart";
    auto page = loadDevServerPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(evaluate(page, "window.sdkcoreTest.sendAction('saveState', {key: 'restart', state: 'kept across launches'}); true"));
    ASSERT_TRUE(adstest::waitUntil([] {
        return GADSQLStorage::sharedInstance()->stringForKey("sdk-core-state").find("kept across launches") != std::string::npos;
    }));
    GADSQLStorage::sharedInstance()->flush();
}

TEST(SavedStateSecondLaunch, ThePageGetsItBack) {
    if (!inChild()) GTEST_SKIP() << "run by SavedState.SurvivesARestart";
    auto page = loadDevServerPage();
    ASSERT_TRUE(page);
    std::optional<Value> states;
    for (int round = 0; round < 100; ++round) {
        states = evaluate(page, "JSON.stringify(window.sdkcoreTest.savedStates)");
        if (states && states->stringValue() != "[]") break;
        adstest::waitUntil([] { return false; }, 0.1);
    }
    ASSERT_TRUE(states);
    EXPECT_EQ(Value::fromJSON(states->stringValue()).value(),
              Value::fromJSON(R"([{"version": 1, "restart": "kept across launches"}])").value());
}

TEST(SavedState, SurvivesARestart) {
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("saved-state-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    for (const char* launch : {"SavedStateFirstLaunch.ThePageSavesItsState", "SavedStateSecondLaunch.ThePageGetsItBack"}) {
        std::string output;
        EXPECT_TRUE(adstest::runTestInFreshProcess(launch, adstest::kSharedRootVariable, root.string(), output))
            << launch << "\n" << output;
    }
    std::filesystem::remove_all(root);
}
