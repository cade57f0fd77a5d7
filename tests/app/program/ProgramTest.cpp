// The sonvale program as a user starts it: a bundle pointing at the local station, a fresh data
// folder, standard input that ends at once and standard output that is no terminal. It plays
// the station, shows each title on its screen, and ends cleanly on SIGTERM or after --seconds.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "StationEnvironment.h"
#include "app/config/ConfigurationManager.h"
#include "app/config/RadioConfiguration.h"
#include "platform/foundation/Value.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using apptest::Input;
using apptest::Program;
using apptest::Screen;

TEST(Program, PlaysTheStationShowsEachTitleAndEndsOnSIGTERM) {
    apptest::StationEnvironment env;
    env.station().setMetadataInterval(8000);
    env.station().setTitleSchedule({{0.0, "Ann Example - First Song"}, {3.0, "Ben Example - Second Song"}});
    env.writeBundleConfig(env.localConfig());

    Program radio({"--bundle", env.bundlePath().string(), "--data", "DATA", "--seconds", "120"});
    ASSERT_TRUE(radio.waitForOutput("Ann Example - First Song", 60)) << radio.err();
    ASSERT_TRUE(radio.waitForOutput("Ben Example - Second Song", 30)) << radio.err();
    // The station's own document replaced the bundle's by then.
    EXPECT_NE(radio.out().find(devserver::RadioStation::kStationName), std::string::npos);
    EXPECT_NE(radio.out().find("Audio session setup successful"), std::string::npos);

    radio.terminate();
    EXPECT_EQ(radio.waitForExit(20), 0) << radio.err();
    EXPECT_EQ(env.server().requestCount(app::kRemoteConfigurationPath), 2u);
    EXPECT_GE(env.server().requestCount(app::kDefaultStreamPath), 1u);
}

TEST(Program, EndsByItselfAfterTheGivenSeconds) {
    apptest::StationEnvironment env;
    env.writeBundleConfig(env.localConfig());
    const auto start = Clock::now();
    Program radio({"--bundle", env.bundlePath().string(), "--data", "DATA", "--seconds", "2"});
    EXPECT_EQ(radio.waitForExit(60), 0) << radio.err();
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), 2.0);
}

TEST(Program, ShowsItsScreensInAWindowWhenADisplayIsSet) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "run under xvfb-run";
    apptest::StationEnvironment env;
    env.writeBundleConfig(env.localConfig());
    const struct {
        Screen screen;
        bool framesInOutput;
    } cases[] = {{Screen::Terminal, true}, {Screen::Window, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.framesInOutput ? "--terminal" : "window");
        Program radio({"--bundle", env.bundlePath().string(), "--data", "DATA", "--seconds", "3"}, c.screen);
        EXPECT_EQ(radio.waitForExit(60), 0) << radio.err();
        EXPECT_NE(radio.out().find("Audio session setup successful"), std::string::npos);
        // The terminal's frames end in the key line.
        EXPECT_EQ(radio.out().find("keys:") != std::string::npos, c.framesInOutput) << radio.out();
    }
}

TEST(Program, WithAdsDisabledNoAdOrConsentRequestReachesAServer) {
    apptest::StationEnvironment env;  // the bundle says AdsEnabled false
    env.writeBundleConfig(env.localConfig());
    Program radio({"--bundle", env.bundlePath().string(), "--data", "DATA", "--seconds", "120"});
    ASSERT_TRUE(radio.waitForOutput("Audio session setup successful", 60)) << radio.err();
    ASSERT_TRUE(apptest::pumpUntil([&] { return env.server().requestCount(app::kDefaultStreamPath) >= 1; }, 60));
    radio.terminate();
    EXPECT_EQ(radio.waitForExit(20), 0) << radio.err();
    for (const char* path : {"/mads/gma", "/mads/static/sdk/native/sdk-core-v40.html", "/mads/app_settings", "/a/consent"})
        EXPECT_EQ(env.server().requestCount(path), 0u) << path;
    for (const char* text : {"ATT: ", "UMP: ", "Banner ad", "interstitial"})
        EXPECT_EQ(radio.out().find(text), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(radio.dataFolder() / "Preferences/tracking-authorization"));
}

// The person answers the tracking question with a key; the next launch knows the answer.
TEST(Program, TheTrackingQuestionIsAskedOnceAcrossARestart) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "run under xvfb-run";
    apptest::StationEnvironment env({.adsEnabled = true});
    env.writeBundleConfig(env.localConfig());
    char pattern[] = "/tmp/sonvale-program-data-XXXXXX";
    const fs::path data = mkdtemp(pattern);
    const char* question = "Allow \u201cSonvale\u201d to track";
    {
        Program first({"--bundle", env.bundlePath().string(), "--data", data.string(), "--seconds", "120"}, Screen::Terminal,
                      Input::Keys);
        ASSERT_TRUE(first.waitForOutput(question, 60)) << first.err();
        // The person answers once the key line offers the key: it does not while the question
        // comes in, when the window takes no touches.
        ASSERT_TRUE(first.waitForOutput("  y Allow  ", 60)) << first.err();
        first.type("y");
        ASSERT_TRUE(first.waitForOutput("ATT: User authorized tracking", 60)) << first.err();
        first.terminate();
        EXPECT_EQ(first.waitForExit(20), 0) << first.err();
    }
    {
        Program second({"--bundle", env.bundlePath().string(), "--data", data.string(), "--seconds", "120"});
        ASSERT_TRUE(second.waitForOutput("ATT: User authorized tracking", 60)) << second.err();
        EXPECT_EQ(second.out().find(question), std::string::npos) << "asked again";
        second.terminate();
        EXPECT_EQ(second.waitForExit(20), 0) << second.err();
    }
    std::error_code ignored;
    fs::remove_all(data, ignored);
}

// At a terminal the consent form is its text, with its link and buttons on keys; so is the banner once
// consent is given. A later launch that cannot reach the consent service still shows ads, since
// the consent kept from before allows them.
TEST(Program, TheConsentFormIsAnsweredWithAKeyAtTheTerminal) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "run under xvfb-run";
    apptest::StationEnvironment env({.adsEnabled = true});
    env.writeBundleConfig(env.localConfig());
    char pattern[] = "/tmp/sonvale-program-data-XXXXXX";
    const fs::path data = mkdtemp(pattern);
    // Tracking was answered at an earlier launch; the device is in Spain.
    fs::create_directories(data / "Preferences");
    std::ofstream(data / "Preferences/tracking-authorization") << "2\n";
    const char* language = std::getenv("LANGUAGE");
    const std::string saved = language ? language : "";
    setenv("LANGUAGE", "es_ES", 1);
    Program radio({"--bundle", env.bundlePath().string(), "--data", data.string(), "--seconds", "120"}, Screen::Terminal,
                  Input::Keys);
    if (language) setenv("LANGUAGE", saved.c_str(), 1);
    else unsetenv("LANGUAGE");
    ASSERT_TRUE(radio.waitForOutput("ATT: User denied tracking", 60)) << radio.err();
    // The form covers the window: its link and buttons take the first keys, one per line.
    ASSERT_TRUE(radio.waitForOutput("app's settings. [1 →Learn more]", 60)) << radio.out();
    for (const char* line : {"\n[2 Consent]\n", "\n[3 Do not consent]"})
        EXPECT_NE(radio.out().find(line), std::string::npos) << line;
    radio.type("2");
    ASSERT_TRUE(radio.waitForOutput("UMP: Consent form presented successfully", 60)) << radio.err();
    ASSERT_TRUE(radio.waitForOutput("Banner ad loaded successfully", 60)) << radio.err();
    // The banner leaves the screen's own keys alone: its link takes the first key the map leaves.
    EXPECT_TRUE(radio.waitForOutput("[0 →Local banner]", 30)) << radio.out();
    radio.terminate();
    EXPECT_EQ(radio.waitForExit(20), 0) << radio.err();

    // The next launch is offline for the consent service: the update fails, and the consent
    // given before still lets the banner load.
    const auto plistPath = env.bundlePath() / "Info.plist";
    auto info = platform::Value::fromJSON(apptest::readFile(plistPath));
    ASSERT_TRUE(info.ok());
    platform::Value plist = *info;
    plist.set("ConsentServiceHost", apptest::closedHost());
    std::ofstream(plistPath, std::ios::trunc) << plist.toJSON();
    Program offline({"--bundle", env.bundlePath().string(), "--data", data.string(), "--seconds", "120"});
    ASSERT_TRUE(offline.waitForOutput("Error requesting consent info update: ", 60)) << offline.err();
    EXPECT_TRUE(offline.waitForOutput("Banner ad loaded successfully", 60)) << offline.out();
    offline.terminate();
    EXPECT_EQ(offline.waitForExit(20), 0) << offline.err();
    std::error_code ignored;
    fs::remove_all(data, ignored);
}

TEST(Program, RefusesBadArguments) {
    apptest::StationEnvironment env;
    const std::string bundle = env.bundlePath().string();
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--seconds"}, "usage: sonvale"},
        {{"--seconds", "0"}, "usage: sonvale"},
        {{"--seconds", "soon"}, "usage: sonvale"},
        {{"--colour", "red"}, "usage: sonvale"},
        {{"--bundle", "/nonexistent"}, "holds no Info.plist"},
        {{"--bundle", bundle, "--data", bundle + "/Info.plist"}, "cannot use"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
        Program program(c.arguments);
        EXPECT_EQ(program.waitForExit(30), 2);
        EXPECT_NE(program.err().find(c.message), std::string::npos) << program.err();
    }
}

}  // namespace
