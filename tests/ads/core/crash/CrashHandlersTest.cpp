// Children that start the crash reporter and crash leave records written from inside the
// handlers, with values that cannot forge keys, and count their crashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "CrashTestSupport.h"
#include "ErrorReports.h"
#include "ads/core/crash/GADCrashHandlers.h"
#include "ads/core/crash/GADCrashReporterPersistedCount.h"
#include "platform/system/Exception.h"
#include "platform/system/UncaughtExceptionHandler.h"

namespace {

using crashtest::crashFile;
using crashtest::readFile;
using platform::Value;

uint32_t countInFile() {
    std::string bytes = readFile(crashFile("crash_count.dat"));
    uint32_t count = 0;
    if (bytes.size() == sizeof count) std::memcpy(&count, bytes.data(), sizeof count);
    else return 0xDEADu;
    return count;
}

class CrashHandlers : public ::testing::Test {
protected:
    void SetUp() override { crashtest::clearCrashFiles(); }
    void TearDown() override { crashtest::clearCrashFiles(); }
};

TEST_F(CrashHandlers, SegmentationFaultLeavesARecordWithTheContext) {
    EXPECT_EQ(crashtest::runCrashingChild("segv", {"q2", "q1", "q2"}), SIGSEGV);
    std::string record = readFile(crashFile("signal_handling.txt"));
    // The SDK's three-part form of the OS version.
    EXPECT_EQ(record.rfind("os\t17.0.0\n", 0), 0u) << record;
    EXPECT_NE(record.find("\njs\tvira-sdk-i-v12.1.0\n"), std::string::npos) << record;
    EXPECT_NE(record.find("\nappid\tcom.sonvale.ads-tests\n"), std::string::npos) << record;
    EXPECT_NE(record.find("\neids\t\nzid\tq1,q2\nexcn\tsignal\nexcr\tSIGSEGV\nccc\t0\nstack-start\t\n"),
              std::string::npos)
        << record;
    EXPECT_NE(record.find("sonvaleChildFaults\t0x"), std::string::npos) << record;
    EXPECT_EQ(countInFile(), 1u);

    std::optional<Value::Dictionary> read = GADCrashReportDictionaryFromFile(crashFile("signal_handling.txt"));
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)["excr"], Value("SIGSEGV"));
    EXPECT_EQ((*read)["zid"], Value("q1,q2"));
    ASSERT_TRUE((*read)["_rawStackTrace"].asArray());
}

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SONVALE_THREAD_SANITIZER 1
#endif
#endif
#ifdef SONVALE_THREAD_SANITIZER
// The thread sanitizer hands signals to the program through two frames of its own.
constexpr long kSanitizerSignalFrames = 2;
#else
constexpr long kSanitizerSignalFrames = 0;
#endif

// The stack starts where the signal arrived: at most the system's signal trampoline stands before
// the faulting function, none of the handler's own frames.
TEST_F(CrashHandlers, ASignalRecordListsNoFrameOfTheHandler) {
    EXPECT_EQ(crashtest::runCrashingChild("segv"), SIGSEGV);
    std::string record = readFile(crashFile("signal_handling.txt"));
    size_t stack = record.find("stack-start\t\n");
    size_t faulting = record.find("\nsonvaleChildFaults\t");
    ASSERT_NE(stack, std::string::npos) << record;
    ASSERT_NE(faulting, std::string::npos) << record;
    std::string before = record.substr(stack, faulting - stack);
    EXPECT_LE(std::count(before.begin(), before.end(), '\n'), 1 + kSanitizerSignalFrames) << before;
    EXPECT_EQ(before.find("onSignal"), std::string::npos) << before;
    EXPECT_EQ(before.find("captureReturnAddresses"), std::string::npos) << before;
}

TEST_F(CrashHandlers, UncaughtExceptionAndItsAbortLeaveTwoRecordsCountedOnce) {
    EXPECT_EQ(crashtest::runCrashingChild("exception"), SIGABRT);
    std::string exception = readFile(crashFile("exception_handling.txt"));
    // The reason's tab and line feed are written as spaces: no forged "forged" key, one line.
    EXPECT_NE(exception.find("\nexcn\tChildFailure\nexcr\tbad value 0x1f at forged key\nccc\t0\nstack-start\t\n"),
              std::string::npos)
        << exception;
    EXPECT_NE(exception.find("sonvaleChildThrows\t0x"), std::string::npos) << exception;
    std::string signal = readFile(crashFile("signal_handling.txt"));
    EXPECT_NE(signal.find("\nexcn\tsignal\nexcr\tSIGABRT\nccc\t0\n"), std::string::npos) << signal;
    EXPECT_EQ(countInFile(), 1u);

    std::optional<Value::Dictionary> read = GADCrashReportDictionaryFromFile(crashFile("exception_handling.txt"));
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)["excr"], Value("bad value 0x1f at forged key"));
    EXPECT_EQ(read->count("forged"), 0u);
}

// Switched off, the handlers write and count nothing, yet the signal still ends the process.
TEST_F(CrashHandlers, DisabledReportingWritesNothingAndTheProcessStillEnds) {
    EXPECT_EQ(crashtest::runCrashingChild("segv-disabled"), SIGSEGV);
    EXPECT_FALSE(std::filesystem::exists(crashFile("signal_handling.txt")));
    EXPECT_FALSE(std::filesystem::exists(crashFile("crash_count.dat")));
}

TEST_F(CrashHandlers, ALeftoverLongerRecordLeavesNoTail) {
    std::ofstream(crashFile("signal_handling.txt")) << std::string(100000, 'x') << "\tleftover\n";
    EXPECT_EQ(crashtest::runCrashingChild("segv"), SIGSEGV);
    std::string record = readFile(crashFile("signal_handling.txt"));
    EXPECT_EQ(record.find("leftover"), std::string::npos);
    EXPECT_EQ(record.find("xxxx"), std::string::npos);
}

TEST_F(CrashHandlers, EachCrashedProcessAddsOneAndTheRecordShowsTheCountBefore) {
    EXPECT_EQ(crashtest::runCrashingChild("segv"), SIGSEGV);
    EXPECT_EQ(crashtest::runCrashingChild("segv"), SIGSEGV);
    EXPECT_NE(readFile(crashFile("signal_handling.txt")).find("\nccc\t1\n"), std::string::npos);
    EXPECT_EQ(countInFile(), 2u);
    EXPECT_EQ(GADCrashReporterPersistedCount(), 2);
}

// A count file that cannot be read counts as unset, one with the top bit set as out of range;
// either way the crash is recorded and the file grows from there.
TEST_F(CrashHandlers, UnusualCountFilesShowInTheRecordAndAreCountedOn) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* ccc;
        uint32_t written;
    };
    const uint32_t topBit = 0x80000005u;
    const Case cases[] = {
        {"short file", std::string("\x07\x00", 2), "-1", 1u},
        {"top bit set", std::string(reinterpret_cast<const char*>(&topBit), sizeof topBit), "-2", 0x80000006u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        crashtest::clearCrashFiles();
        std::ofstream(crashFile("crash_count.dat"), std::ios::binary) << c.bytes;
        EXPECT_EQ(crashtest::runCrashingChild("segv"), SIGSEGV);
        std::string record = readFile(crashFile("signal_handling.txt"));
        EXPECT_NE(record.find(std::string("\nexcr\tSIGSEGV\nccc\t") + c.ccc + "\nstack-start\t\n"), std::string::npos)
            << record;
        EXPECT_EQ(countInFile(), c.written);
    }
}

// Stands for the handler that was installed before the SDK's: says whether the SDK's handler
// left a record, and ends the process.
std::string gExceptionRecordPath;
void earlierExceptionHandler(const platform::Exception&) {
    bool written = std::filesystem::exists(gExceptionRecordPath) && std::filesystem::file_size(gExceptionRecordPath) > 0;
    std::fprintf(stderr, "earlier handler ran, record %s\n", written ? "written" : "absent");
    std::_Exit(0);
}

// The handler that was there before is called after the record, also when nothing is recorded.
TEST(CrashExceptionHandler, TheEarlierHandlerRunsAfterTheRecord) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        bool handling;
        const char* output;
    };
    const Case cases[] = {{true, "earlier handler ran, record written"}, {false, "earlier handler ran, record absent"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EXIT(
            {
                crashtest::clearCrashFiles();
                gExceptionRecordPath = crashFile("exception_handling.txt");
                GADCrashReporterSetFilePaths(crashFile("signal_handling.txt"), gExceptionRecordPath,
                                             crashFile("crash_count.dat"));
                GADCrashReporterSetHandlingEnabled(c.handling);
                platform::setUncaughtExceptionHandler(&earlierExceptionHandler);
                GADCrashReporterInstallExceptionHandler();
                platform::getUncaughtExceptionHandler()(platform::Exception("ChildFailure", "reason"));
                std::_Exit(1);
            },
            ::testing::ExitedWithCode(0), c.output);
    }
}

TEST(CrashRecordReader, ReadsLinesAsTheLastTabSeparatedField) {
    struct Case {
        const char* text;
        Value::Dictionary expected;
    };
    const Case cases[] = {
        {"a\t1\nb\t2\n", {{"a", Value("1")}, {"b", Value("2")}, {"", Value("")}}},
        {"a\tx\ty\n", {{"a", Value("y")}, {"", Value("")}}},
        {"lonely\n", {{"lonely", Value("lonely")}, {"", Value("")}}},
        {"a\t1\na\t2", {{"a", Value("2")}}},
        {"excn\tsignal\nstack-start\t\n",
         {{"excn", Value("signal")}, {"_rawStackTrace", Value(Value::Array{Value("")})}}},
        {"stack-start\t", {}},
        {"excn\tsignal\nstack-start\t\nf\t0x1\t/lib/x\t0x2\n",
         {{"excn", Value("signal")}, {"_rawStackTrace", Value(Value::Array{Value("f\t0x1\t/lib/x\t0x2"), Value("")})}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GADCrashReportDictionaryFromText(c.text), std::optional<Value::Dictionary>(c.expected)) << c.text;
    }
    EXPECT_EQ(GADCrashReportDictionaryFromText(""), std::nullopt);
}

// A record that is missing is simply not there; one that cannot be read is reported.
TEST(CrashRecordReader, OnlyARecordThatCannotBeReadIsReported) {
    adstest::ErrorReports reports;
    EXPECT_EQ(GADCrashReportDictionaryFromFile("/nonexistent/signal_handling.txt"), std::nullopt);
    EXPECT_TRUE(reports.messages().empty());
    const std::string unreadable = crashtest::crashFile("unreadable");
    std::filesystem::create_directories(unreadable);
    EXPECT_EQ(GADCrashReportDictionaryFromFile(unreadable), std::nullopt);
    EXPECT_EQ(reports.messages(),
              std::vector<std::string>{"Error reading contents of previous crash report. Error: Is a directory"});
    std::filesystem::remove_all(unreadable);
}

}  // namespace
