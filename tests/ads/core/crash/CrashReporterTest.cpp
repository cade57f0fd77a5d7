// At the next start, the crash reporter sends the previous process's records to the report
// endpoint when reporting is switched on, and keeps them when it is not; the crash count drives
// the settings reset and is cleared when SDK Core settings arrive.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "AdsTestEnvironment.h"
#include "CrashTestSupport.h"
#include "ErrorReports.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/crash/GADCrashHandlers.h"
#include "ads/core/crash/GADCrashReporter.h"
#include "ads/core/crash/GADCrashReporterPersistedCount.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/network/GADNetwork.h"
#include "ads/core/settings/GADSettings.h"
#include "devserver/DevServer.h"
#include "tests/devserver/ProcessServer.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Object.h"
#include "platform/net/HTTPHeaderFields.h"

namespace {

using platform::Value;

devserver::DevServer& server() { return devservertest::processServer(); }

bool exists(const std::string& name) { return std::filesystem::exists(crashtest::crashFile(name)); }

class CrashReporter : public ::testing::Test {
protected:
    void SetUp() override {
        crashtest::clearCrashFiles();
        server().clearLog();
        settings({{"cr:base_url", Value(server().baseURL() + "/zadv/gen_204")},
                  {"session_user_agent", Value("SonvaleTestAgent/1")}});
    }
    void TearDown() override {
        settings({{"cr:should_report", Value(false)},
                  {"allow_early_networking_before_init", Value(false)},
                  {"cr:should_report_with_symbols", Value(true)},
                  {"cr:should_handle", Value(true)}});
        // A report attempt still queued keeps its reporter alive past the test; one that never
        // reported would report in a later test, reading its records and writing this process's
        // symbol table after that test's clean-up. With the gate closed, the attempts end.
        EXPECT_TRUE(adstest::waitUntil([&] {
            return std::all_of(reporters_.begin(), reporters_.end(), [](const auto& r) { return r.expired(); });
        }));
        GADCrashReporterSetHandlingEnabled(true);
        crashtest::clearCrashFiles();
    }
    static void settings(const Value::Dictionary& entries) {
        GADSettings::sharedInstance()->addEntriesFromDictionary(entries);
    }
    std::shared_ptr<GADCrashReporter> makeReporter() {
        auto reporter = GADCrashReporter::make();
        reporters_.push_back(reporter);
        return reporter;
    }
    // This process stands for the next start: it reads the records and handles no crashes itself.
    std::shared_ptr<GADCrashReporter> nextStart() {
        settings({{"cr:should_init_handlers", Value(false)}});
        auto reporter = makeReporter();
        reporter->reportIssues();
        return reporter;
    }

    std::vector<std::weak_ptr<GADCrashReporter>> reporters_;
};

// Reporting stays off unless it is switched on, whether or not early networking is allowed.
TEST_F(CrashReporter, DefaultSettingsSendNothingAndKeepTheRecords) {
    for (const bool earlyNetworking : {false, true}) {
        SCOPED_TRACE(earlyNetworking ? "early networking allowed" : "defaults");
        crashtest::clearCrashFiles();
        EXPECT_EQ(crashtest::runCrashingChild("segv"), SIGSEGV);
        settings({{"allow_early_networking_before_init", Value(earlyNetworking)}});
        auto reporter = nextStart();
        EXPECT_FALSE(reporter->hasReported());
        EXPECT_TRUE(exists("signal_handling.txt"));
        EXPECT_FALSE(exists("symbol_table.txt"));
        EXPECT_EQ(server().requestCount("/zadv/gen_204"), 0u);
    }
}

// A reporter made while reporting is off takes up each later settings update: the crash
// context follows the settings, and the report goes out once reporting is switched on.
TEST_F(CrashReporter, ASettingsUpdateRefreshesTheContextAndTriesToReportAgain) {
    EXPECT_EQ(crashtest::runCrashingChild("segv"), SIGSEGV);
    settings({{"allow_early_networking_before_init", Value(true)}});
    auto reporter = nextStart();
    ASSERT_TRUE(GADCrashReporterShouldHandleCrashes());
    EXPECT_FALSE(reporter->hasReported());

    settings({{"cr:should_handle", Value(false)}});
    EXPECT_TRUE(adstest::waitUntil([] { return !GADCrashReporterShouldHandleCrashes(); }));
    EXPECT_FALSE(reporter->hasReported());
    EXPECT_TRUE(exists("signal_handling.txt"));

    settings({{"cr:should_report", Value(true)}});
    ASSERT_TRUE(adstest::waitUntil([&] { return reporter->reportFinished(); }));
    EXPECT_FALSE(exists("signal_handling.txt"));
    EXPECT_TRUE(adstest::waitUntil([] { return server().requestCount("/zadv/gen_204") == 1; }));
}

// Switched on, reports still wait until the application starts the SDK or early networking is
// allowed.
TEST_F(CrashReporter, WithoutEarlyNetworkingNothingIsSentBeforeTheSDKStarts) {
    EXPECT_EQ(crashtest::runCrashingChild("segv"), SIGSEGV);
    settings({{"cr:should_report", Value(true)}, {"allow_early_networking_before_init", Value(false)}});
    auto reporter = nextStart();
    EXPECT_FALSE(reporter->hasReported());
    EXPECT_TRUE(exists("signal_handling.txt"));
    EXPECT_EQ(server().requestCount("/zadv/gen_204"), 0u);
}

// The records are read signal first; their malformed frames are reported in that order.
TEST_F(CrashReporter, TheSignalRecordIsReadBeforeTheExceptionRecord) {
    std::ofstream(crashtest::crashFile("exception_handling.txt")) << "excn\tE\nstack-start\t\nexception-frame\n";
    std::ofstream(crashtest::crashFile("signal_handling.txt")) << "excn\tsignal\nstack-start\t\nsignal-frame\n";
    settings({{"cr:should_report", Value(true)}, {"allow_early_networking_before_init", Value(true)}});
    adstest::ErrorReports reports;
    auto reporter = nextStart();
    ASSERT_TRUE(adstest::waitUntil([&] { return reporter->reportFinished(); }));
    ASSERT_TRUE(adstest::waitUntil([] { return server().requestCount("/zadv/gen_204") >= 2; }));
    std::vector<std::string> frames;
    for (const std::string& message : reports.messages()) {
        if (message.rfind("Invalid stack trace frame. ", 0) == 0) frames.push_back(message);
    }
    EXPECT_EQ(frames, (std::vector<std::string>{"Invalid stack trace frame. signal-frame",
                                                "Invalid stack trace frame. exception-frame"}));
}

// A plain file where the crash folder must be: both set-up failures are reported, in order, and
// the reporter never takes up a record, even once the folder can be made again.
TEST_F(CrashReporter, ACrashFolderThatCannotBeMadeDisablesHandlingAndReporting) {
    const std::string folder = crashtest::crashDirectory();
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "not a folder";
    settings({{"cr:should_report", Value(true)},
              {"allow_early_networking_before_init", Value(true)},
              {"cr:should_init_handlers", Value(false)}});
    adstest::ErrorReports reports;
    auto reporter = makeReporter();
    std::filesystem::remove(folder);
    std::ofstream(crashtest::crashFile("signal_handling.txt")) << "excn\tsignal\nexcr\tSIGSEGV\n";
    reporter->reportIssues();
    EXPECT_TRUE(exists("signal_handling.txt"));

    const std::vector<std::string> messages = reports.messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0].rfind("Couldn't create crash reporting cache directory. Handling and reporting disabled. ", 0),
              0u)
        << messages[0];
    EXPECT_EQ(messages[1].rfind("Unable to configure handling and reporting. ", 0), 0u) << messages[1];
}

// A record that cannot be deleted (a folder in its place) is reported, and the next record is
// still read, deleted and sent.
TEST_F(CrashReporter, ARecordThatCannotBeDeletedIsReportedAndTheNextStillGoesOut) {
    std::filesystem::create_directory(crashtest::crashFile("signal_handling.txt"));
    std::ofstream(crashtest::crashFile("signal_handling.txt") + "/kept") << "x";
    std::ofstream(crashtest::crashFile("exception_handling.txt")) << "excn\tE\nexcr\tbroken\n";
    settings({{"cr:should_report", Value(true)}, {"allow_early_networking_before_init", Value(true)}});
    adstest::ErrorReports reports;
    auto reporter = nextStart();
    EXPECT_TRUE(adstest::waitUntil([&] { return reporter->reportFinished(); }));
    std::filesystem::remove_all(crashtest::crashFile("signal_handling.txt"));
    EXPECT_TRUE(reports.containsPrefix("Error removing previous crash report. Error: "));
    EXPECT_FALSE(exists("exception_handling.txt"));
    ASSERT_TRUE(adstest::waitUntil([] { return server().requestCount("/zadv/gen_204") >= 1; }));
    const std::string query = "&" + server().requests("/zadv/gen_204")[0].query + "&";
    EXPECT_NE(query.find("&excn=E&"), std::string::npos) << query;
}

TEST_F(CrashReporter, SwitchedOnSendsEachRecordOnceAndDeletesThem) {
    EXPECT_EQ(crashtest::runCrashingChild("exception", {"zq1"}), SIGABRT);
    settings({{"cr:should_report", Value(true)}, {"allow_early_networking_before_init", Value(true)}});
    auto reporter = nextStart();
    ASSERT_TRUE(adstest::waitUntil([&] { return reporter->reportFinished(); }));
    ASSERT_TRUE(adstest::waitUntil([] { return server().requestCount("/zadv/gen_204") >= 2; }));
    std::vector<devserver::LoggedRequest> reports = server().requests("/zadv/gen_204");
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports) EXPECT_EQ(report.method, "GET");
    // The records go out signal first, but as pings on connections of their own, so they may
    // arrive in either order: each is told by its content.
    const size_t signalIndex = reports[0].query.find("excn=signal") != std::string::npos ? 0 : 1;
    const std::string& signal = reports[signalIndex].query;
    const std::string& exception = reports[1 - signalIndex].query;
    for (const char* part : {"excn=signal", "excr=SIGABRT", "ccc=0", "id=zvob-apps-report-exception",
                             "js=vira-sdk-i-v12.1.0", "zid=zq1", "appid=com.sonvale.ads-tests"}) {
        EXPECT_NE(("&" + signal + "&").find(std::string("&") + part + "&"), std::string::npos) << part << " in " << signal;
    }
    for (const char* part : {"excn=ChildFailure", "excr=bad%20value%20%23%20at%20forged%20key", "eids"}) {
        EXPECT_NE(("&" + exception + "&").find(std::string("&") + part + "&"), std::string::npos)
            << part << " in " << exception;
    }
    EXPECT_NE(exception.find("app%2CsonvaleChildThrows%2B0x"), std::string::npos) << exception;
    const std::string* userAgent = platform::headerValue(reports[0].headers, "User-Agent");
    ASSERT_NE(userAgent, nullptr);
    EXPECT_EQ(*userAgent, "SonvaleTestAgent/1");
    EXPECT_FALSE(exists("signal_handling.txt"));
    EXPECT_FALSE(exists("exception_handling.txt"));
    EXPECT_TRUE(exists("symbol_table.txt"));

    // Once per process: a record found later, by a call or by a settings update, waits for the
    // next start.
    std::ofstream(crashtest::crashFile("signal_handling.txt")) << "excn\tsignal\nexcr\tSIGSEGV\n";
    reporter->reportIssues();
    settings({{"cr:identifier", Value("zvob-apps-report-again")}});
    GADSettings::sharedInstance()->flush();
    platform::DispatchQueue::waitForWorkersIdle(5);
    EXPECT_TRUE(exists("signal_handling.txt"));
    EXPECT_EQ(server().requestCount("/zadv/gen_204"), 2u);
}

// A report carries the table the last reporting process wrote; this process then writes its own,
// unless the symbols are switched off or crashes are not handled.
TEST_F(CrashReporter, ReportsCarryThePreviousSymbolTable) {
    struct Case {
        bool withSymbols;
        bool handle;
        bool sent;
        bool rewritten;
    };
    const Case cases[] = {
        {true, true, true, true},
        {true, false, true, false},
        {false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "symbols " << c.withSymbols << " handle " << c.handle);
        crashtest::clearCrashFiles();
        server().clearLog();
        // The child reads the settings this process stores: it handles its crash.
        settings({{"cr:should_handle", Value(true)}});
        GADSettings::sharedInstance()->flush();
        EXPECT_EQ(crashtest::runCrashingChild("segv"), SIGSEGV);
        std::ofstream(crashtest::crashFile("symbol_table.txt")) << "1f0:0a0b0c0d\n";
        settings({{"cr:should_report", Value(true)},
                  {"allow_early_networking_before_init", Value(true)},
                  {"cr:should_report_with_symbols", Value(c.withSymbols)},
                  {"cr:should_handle", Value(c.handle)}});
        auto reporter = nextStart();
        ASSERT_TRUE(adstest::waitUntil([&] { return reporter->reportFinished(); }));
        ASSERT_TRUE(adstest::waitUntil([] { return server().requestCount("/zadv/gen_204") >= 1; }));
        const std::string query = "&" + server().requests("/zadv/gen_204")[0].query + "&";
        EXPECT_EQ(query.find("&symbolTable=1f0%3A0a0b0c0d%0A&") != std::string::npos, c.sent) << query;
        EXPECT_EQ(crashtest::readFile(crashtest::crashFile("symbol_table.txt")) != "1f0:0a0b0c0d\n", c.rewritten);
    }
}

// Reports take the SDK's own road: without a user agent forced by the server, they carry the one
// the web views reported.
TEST_F(CrashReporter, ReportsCarryTheUserAgentTheWebViewsReported) {
    EXPECT_EQ(crashtest::runCrashingChild("segv"), SIGSEGV);
    GADNetwork::sharedInstance()->setUserAgentString(std::string("WebEngine/605.1"));
    settings({{"session_user_agent", Value("")},
              {"cr:should_report", Value(true)},
              {"allow_early_networking_before_init", Value(true)}});
    auto reporter = nextStart();
    ASSERT_TRUE(adstest::waitUntil([&] { return reporter->reportFinished(); }));
    ASSERT_TRUE(adstest::waitUntil([] { return server().requestCount("/zadv/gen_204") >= 1; }));
    std::vector<devserver::LoggedRequest> reports = server().requests("/zadv/gen_204");
    ASSERT_EQ(reports.size(), 1u);
    const std::string* userAgent = platform::headerValue(reports[0].headers, "User-Agent");
    ASSERT_NE(userAgent, nullptr);
    EXPECT_EQ(*userAgent, "WebEngine/605.1");
}

TEST_F(CrashReporter, CrashCountReachesTheResetRuleAndCoreSettingsClearIt) {
    EXPECT_EQ(crashtest::runCrashingChild("segv"), SIGSEGV);
    GADCrashReporterForgetCountForTesting();
    EXPECT_EQ(GADCrashReporterPersistedCount(), 1);
    EXPECT_FALSE(GADShouldResetPersistentState(*GADSettings::sharedInstance()));

    EXPECT_EQ(crashtest::runCrashingChild("segv"), SIGSEGV);
    GADCrashReporterForgetCountForTesting();
    EXPECT_EQ(GADCrashReporterPersistedCount(), 2);
    EXPECT_TRUE(GADShouldResetPersistentState(*GADSettings::sharedInstance()));

    // What the reporter hands to the handlers when it installs them.
    GADCrashReporterSetFilePaths(crashtest::crashFile("signal_handling.txt"),
                                 crashtest::crashFile("exception_handling.txt"), crashtest::crashFile("crash_count.dat"));
    settings({{"cr:should_init_handlers", Value(false)}});
    auto reporter = makeReporter();
    GADPostNotification("com.zivire.sdk-core-settings.update.did", std::make_shared<platform::Object>());
    EXPECT_FALSE(exists("crash_count.dat"));
    EXPECT_EQ(GADCrashReporterPersistedCount(), 0);
    EXPECT_FALSE(GADShouldResetPersistentState(*GADSettings::sharedInstance()));
}

}  // namespace
