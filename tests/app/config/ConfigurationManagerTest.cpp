// The configuration manager against the local station: the default, the bundle file at once,
// and the one remote fetch with its failure roads.
#include <gtest/gtest.h>

#include "StationEnvironment.h"
#include "app/config/ConfigurationManager.h"
#include "app/config/ConsoleLine.h"

namespace {

using app::ConfigurationManager;
using app::RadioConfiguration;
using apptest::EnvironmentOptions;
using apptest::StationEnvironment;

// The configuration a manager should hold after a successful fetch: the station's document for
// this server's TLS address, passed through the same decode, so that the two compare equal field
// by field.
RadioConfiguration serverConfig(const StationEnvironment& env) {
    auto decoded = RadioConfiguration::decode(devserver::RadioStation::configurationDocument(
        const_cast<StationEnvironment&>(env).server().tlsBaseURL()));
    EXPECT_TRUE(decoded.ok());
    return *decoded;
}

// Pumps until the manager marks its fetch as over, whether it succeeded or not. Callers assert on
// the result, since comparing configurations before that point would test only the starting state.
bool finished(const std::shared_ptr<ConfigurationManager>& manager) {
    return apptest::pumpUntil([&] { return manager->hasFinishedRemoteFetch(); });
}

TEST(ConfigurationManager, BundleFileAppliesAtOnceAndTheRemoteDocumentReplacesIt) {
    StationEnvironment env;
    const auto bundleConfig = env.localConfig();
    // Written before make(), because the manager is expected to hold the file's configuration as
    // soon as it exists.
    env.writeBundleConfig(bundleConfig);

    app::ConsoleLineCapture console;
    auto manager = ConfigurationManager::make();
    // Nothing has been pumped since make(), so this checks what the manager applied during its own
    // construction.
    EXPECT_EQ(manager->currentConfig(), bundleConfig);
    EXPECT_EQ(manager->defaultConfig().stationName, "Quillmere Productions Radio");

    ASSERT_TRUE(finished(manager));
    const auto remote = serverConfig(env);
    EXPECT_EQ(manager->currentConfig(), remote);
    EXPECT_EQ(env.server().requestCount(app::kRemoteConfigurationPath), 1u);
    EXPECT_TRUE(console.lines().empty());
}

TEST(ConfigurationManager, BundleFilesThatDoNotDecodeLeaveTheDefault) {
    StationEnvironment env;
    // The body is what keeps this answer out, as it does not decode; a valid document would be
    // applied even with a 404, and the last comparison below would fail.
    env.station().setConfigurationAnswer(devserver::RadioStation::Answer{404, "text/plain", "gone"});
    const std::string bundleFiles[] = {
        "",  // no file at all
        R"({"stationName": "Other", "streamURL": "https://h/live"})",  // no menuItems
        "not json",
    };
    for (const auto& file : bundleFiles) {
        SCOPED_TRACE(file);
        // The empty entry means removing the file, not writing an empty one.
        if (file.empty()) {
            env.removeBundleFile("config.json");
        } else {
            env.writeBundleFile("config.json", file);
        }
        auto manager = ConfigurationManager::make();
        EXPECT_EQ(manager->currentConfig(), manager->defaultConfig());
        EXPECT_EQ(manager->currentConfig().stationName, "Quillmere Productions Radio");
        ASSERT_TRUE(finished(manager));
        EXPECT_EQ(manager->currentConfig(), manager->defaultConfig());
    }
}

// Each row gets a new manager, since a manager fetches once. The starting point is the bundle's
// configuration, so a refused answer shows as that configuration kept, and an accepted one as
// "Remote Station".
TEST(ConfigurationManager, RemoteAnswersApplyByTheirBodyNotTheirStatus) {
    StationEnvironment env;
    const auto bundleConfig = env.localConfig();
    env.writeBundleConfig(bundleConfig);

    RadioConfiguration withoutAccent = bundleConfig;
    withoutAccent.stationName = "Remote Station";
    // An accepted document replaces the whole configuration. Were it merged instead, an accent
    // colour from the bundle would survive and the comparison with this copy would fail.
    withoutAccent.accentColor.reset();
    const std::string validBody = withoutAccent.toValue().toJSON();
    // Valid documents, but too large to be a station's: over 4 MiB, and a menu of 501 rows.
    platform::Value padded = withoutAccent.toValue();
    // 4 << 20 is 4,194,304 spaces, exactly 4 MiB, so the padding alone reaches the limit and the
    // rest of the document takes it over.
    padded.set("padding", platform::Value(std::string(4 << 20, ' ')));
    RadioConfiguration longMenu = withoutAccent;
    // assign drops the bundle's own rows, so the menu has exactly 501.
    longMenu.menuItems.assign(501, app::MenuItem{"Row", std::nullopt, std::nullopt, std::nullopt});

    struct Case {
        const char* name;
        devserver::RadioStation::Answer answer;
        RadioConfiguration expected;
    };
    const Case cases[] = {
        {"404 with a valid document", {404, "application/json", validBody}, withoutAccent},
        {"200 with a valid document that omits accentColor", {200, "application/json", validBody}, withoutAccent},
        {"500 with an HTML page", {500, "text/html", "<html><body>Internal Server Error</body></html>"}, bundleConfig},
        {"200 with a document missing a required key", {200, "application/json", R"({"stationName": "X"})"}, bundleConfig},
        {"200 with an empty body", {200, "application/json", ""}, bundleConfig},
        {"200 with a valid document over 4 MiB", {200, "application/json", padded.toJSON()}, bundleConfig},
        {"200 with a valid document of 501 menu items", {200, "application/json", longMenu.toValue().toJSON()},
         bundleConfig},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before make(), which starts the fetch without a further call.
        env.station().setConfigurationAnswer(c.answer);
        app::ConsoleLineCapture console;
        auto manager = ConfigurationManager::make();
        ASSERT_TRUE(finished(manager));
        EXPECT_EQ(manager->currentConfig(), c.expected);
        // Refused answers are silent too: an HTML page or an oversized document prints nothing,
        // unlike the unreachable host in the offline test.
        EXPECT_TRUE(console.lines().empty());
    }
}

// Two managers live side by side and share no fetch, so each one fails and prints for itself: two
// lines in all.
TEST(ConfigurationManager, OfflineEachManagerReportsOnceAndKeepsItsConfiguration) {
    EnvironmentOptions options;
    // The option is read when the environment is built, so it has to be set first.
    options.configurationHostOnline = false;
    StationEnvironment env(options);

    app::ConsoleLineCapture console;
    auto screen = ConfigurationManager::make();
    auto player = ConfigurationManager::make();
    ASSERT_TRUE(finished(screen));
    ASSERT_TRUE(finished(player));
    // Runs what is still queued, so that a late or repeated line is captured before the lines are
    // counted.
    apptest::drainMainQueue();

    const auto lines = console.linesStartingWith("Failed to load remote configuration: ");
    ASSERT_EQ(lines.size(), 2u);
    // Some description of the error must follow the prefix.
    EXPECT_GT(lines[0].size(), std::string("Failed to load remote configuration: ").size());
    EXPECT_EQ(console.lines().size(), 2u);
    EXPECT_EQ(screen->currentConfig(), screen->defaultConfig());
    EXPECT_EQ(player->currentConfig(), player->defaultConfig());
}

// The observer reads the configuration from inside the announcement, so the name it records shows
// whether the new value was already in place. A single entry with the default's name proves one
// announcement, made before the change.
TEST(ConfigurationManager, ObserversHearOfTheChangeBeforeItTakesEffect) {
    StationEnvironment env;
    auto manager = ConfigurationManager::make();
    std::vector<std::string> namesSeenAtAnnouncement;
    // Subscribed before any pumping, so the fetch's announcement cannot pass unheard.
    auto subscription = manager->objectWillChange().sink(
        [&] { namesSeenAtAnnouncement.push_back(manager->currentConfig().stationName); });
    ASSERT_TRUE(finished(manager));
    EXPECT_EQ(namesSeenAtAnnouncement, std::vector<std::string>{"Quillmere Productions Radio"});
    EXPECT_EQ(manager->currentConfig().stationName, devserver::RadioStation::kStationName);
}

TEST(ConfigurationManager, TheFetchKeepsAManagerWhoseOwnerLetGo) {
    StationEnvironment env;
    std::weak_ptr<ConfigurationManager> weak;
    {
        auto manager = ConfigurationManager::make();
        weak = manager;
    }
    // The only owner in this test went with the block above, so what keeps the manager alive here
    // is its running fetch.
    EXPECT_FALSE(weak.expired());
    // Expiry shows that the fetch lets go once it is over and leaves no cycle behind.
    ASSERT_TRUE(apptest::pumpUntil([&] { return weak.expired(); }));
    // The request did reach the server, so the manager lived through its fetch and did not simply
    // drop it.
    EXPECT_EQ(env.server().requestCount(app::kRemoteConfigurationPath), 1u);
}

}  // namespace
