// Every SDK source file has one marker; the table maps each marker's address to its file's tag.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>

#include "CrashTestSupport.h"
#include "ErrorReports.h"
#include "ads/core/crash/GADCrashHandlers.h"
#include "ads/core/crash/GADSourceFileSymbolTable.h"

namespace {

TEST(SourceFileSymbolTable, OneEntryPerSourceFileWithDistinctTags) {
    std::map<std::string, std::string> table = GADSourceFileSymbolTable();
    // The table is keyed by address, so two markers that shared an address would collapse into one
    // entry and make it smaller than the marker count.
    EXPECT_EQ(table.size(), kGADSourceFileMarkerCount);
    std::set<std::string> tags;
    for (const auto& [address, tag] : table) {
        // Addresses are lowercase hexadecimal without "0x" or leading zeros; tags are padded to
        // exactly eight digits.
        EXPECT_TRUE(std::regex_match(address, std::regex("[1-9a-f][0-9a-f]*"))) << address;
        EXPECT_TRUE(std::regex_match(tag, std::regex("[0-9a-f]{8}"))) << tag;
        tags.insert(tag);
    }
    // A set drops duplicates, so equal sizes mean that no two files have the same tag.
    EXPECT_EQ(tags.size(), table.size());
    // The tag of "ads/core/crash/GADSourceFileSymbolTable.cpp", the table's own file.
    EXPECT_EQ(tags.count("4141030f"), 1u);
}

TEST(SourceFileSymbolTable, WrittenAsAddressColonTagLines) {
    crashtest::clearCrashFiles();
    std::string path = crashtest::crashFile("symbol_table.txt");
    GADCrashReporterWriteSymbolTable(path);
    std::string text = crashtest::readFile(path);
    std::string expected;
    // The expected text follows the table's own iteration order and ends each entry with a
    // newline, the last one included.
    for (const auto& [address, tag] : GADSourceFileSymbolTable()) expected += address + ":" + tag + "\n";
    EXPECT_EQ(text, expected);
    crashtest::clearCrashFiles();

    adstest::ErrorReports reports;
    // The parent folder does not exist, so the file cannot be opened. The failure must come out as
    // exactly one report that carries the system's error text.
    GADCrashReporterWriteSymbolTable(crashtest::crashFile("missing-folder/symbol_table.txt"));
    EXPECT_EQ(reports.messages(),
              std::vector<std::string>{"Error while writing symbol table to file. Error: No such file or directory"});
}

}  // namespace
