/*
 * Checks with a table of header values that parseICYMetadataInterval accepts plain decimal counts
 * from 1 to 9999999, with spaces or tabs around them, and gives nullopt for the other rows.
 */
#include "platform/audio/ICYMetadataInterval.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::parseICYMetadataInterval;

TEST(ICYMetadataInterval, ReadsStationCountsAndRejectsEverythingElse) {
    struct Case {
        // A std::string with its own length, so that the row with a NUL keeps all 6 bytes and
        // shows that parsing does not stop at 160.
        std::string value;
        std::optional<size_t> interval;
    };
    const Case cases[] = {
        {"16000", 16000},
        {"8192", 8192},
        {"1", 1},
        {" \t16000\t ", 16000},
        {"0016000", 16000},
        {"9999999", 9999999},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"0", std::nullopt},
        {"000", std::nullopt},
        {"10000000", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"-16000", std::nullopt},
        {"+16000", std::nullopt},
        {"16000abc", std::nullopt},
        {"16 000", std::nullopt},
        {"16000, 16000", std::nullopt},
        {"0x3e80", std::nullopt},
        {"16000.0", std::nullopt},
        {"1e4", std::nullopt},
        {"16000\r\n", std::nullopt},
        {std::string("160\0" "00", 6), std::nullopt},
        {"\xef\xbc\x91\xef\xbc\x96", std::nullopt},  // full-width digits
    };
    for (const auto& c : cases) EXPECT_EQ(parseICYMetadataInterval(c.value), c.interval) << c.value;
}

}  // namespace
