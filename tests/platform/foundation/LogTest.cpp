/*
 * Checks the text layout, level mapping and thread behaviour of Logger by reading back what a
 * LogCapture collected. A capture has to exist before the message is logged, and the virtual clock
 * fixes the timestamp so whole lines can be compared.
 */
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Clock.h"

namespace platform {
namespace {

TEST(LogTest, WritesOneFormattedLinePerMessage) {
    VirtualClock::Scope clock;  // wall time 1.8e9: 2027-01-15 08:00:00 UTC
    Logger logger("com.zivire.ZuvedoRivudiVav", "Default");
    LogCapture capture;
    const std::pair<LogLevel, const char*> levels[] = {
        {LogLevel::Debug, "debug"}, {LogLevel::Info, "info"}, {LogLevel::Default, "default"},
        {LogLevel::Error, "error"}, {LogLevel::Fault, "fault"},
    };
    for (const auto& [level, name] : levels) logger.log(level, std::string("<Zivire> message ") + name);
    logger.notice("shorthand");
    const auto entries = capture.entries();
    // Five levels plus the notice call; the assertion also guards the indexing below.
    ASSERT_EQ(entries.size(), 6u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(entries[i].level, levels[i].first);
        EXPECT_EQ(entries[i].line, std::string("2027-01-15 08:00:00.000 com.zivire.ZuvedoRivudiVav[Default] ") +
                                       levels[i].second + ": <Zivire> message " + levels[i].second);
    }
    // The notice shorthand logs at the Default level.
    EXPECT_EQ(entries[5].level, LogLevel::Default);
    EXPECT_EQ(entries[5].message, "shorthand");
    EXPECT_TRUE(capture.contains("message fault"));
    EXPECT_FALSE(capture.contains("absent"));
}

TEST(LogTest, CapturesSeeOnlyTheirOwnLifetime) {
    Logger logger("s", "c");
    logger.info("before");
    LogCapture outer;
    logger.info("one");
    std::vector<LogEntry> innerEntries;
    {
        LogCapture inner;
        logger.info("two");
        innerEntries = inner.entries();
    }
    logger.info("three");
    // Captures nest without taking messages from each other: inner sees only "two", while outer
    // sees "one", "two" and "three".
    ASSERT_EQ(innerEntries.size(), 1u);
    EXPECT_EQ(innerEntries[0].message, "two");
    EXPECT_EQ(outer.entries().size(), 3u);
    EXPECT_FALSE(outer.contains("before"));
}

TEST(LogTest, LinesFromManyThreadsStayWhole) {
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            Logger logger("sub", "cat" + std::to_string(t));
            for (int i = 0; i < 50; ++i) logger.error("m" + std::to_string(i));
        });
    }
    for (auto& t : threads) t.join();
    // regex_match must cover the entire line, so text from two threads mixed into one line would
    // fail. The single digit after cat fits the four categories cat0 to cat3.
    const std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} sub\[cat\d\] error: m\d+)");
    const auto entries = capture.entries();
    // Four threads with 50 messages each; a lost line would lower the count.
    EXPECT_EQ(entries.size(), 200u);
    for (const auto& e : entries) EXPECT_TRUE(std::regex_match(e.line, shape)) << e.line;
}

}  // namespace
}  // namespace platform
