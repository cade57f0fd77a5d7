// How a record read back becomes a report's parameters.
#include <gtest/gtest.h>

#include "ads/core/crash/GADCrashReportParameters.h"
#include "ads/core/net/GADURLHelpers.h"

namespace {

using platform::Value;

// Feeds hand-made crash records to GADCrashReportParameters and its helpers and compares the
// frames, parameters and URLs that come out. A record is a dictionary whose "_rawStackTrace" holds
// tab-separated frame lines; stack() builds that array, and defaults() gives the options that a
// test then changes. Each line becomes "image,symbol+offset,address" text, the frames are joined
// under a length bound, and the parameters finally become a query string. The functions under test
// get their input as arguments, so no process has to crash and no server is needed.
GADCrashReportOptions defaults() {
    GADCrashReportOptions options;
    options.symbolPatterns = {"GAD", "VUZ", "zvl_", "UMP"};
    options.identifier = "zvob-apps-report-exception";
    return options;
}

// Gives the lines the same array form that the record reader stores under "_rawStackTrace".
Value stack(std::initializer_list<const char*> lines) {
    Value::Array array;
    for (const char* line : lines) array.emplace_back(line);
    return Value(std::move(array));
}

TEST(CrashReportParameters, FramesFromStackLines) {
    struct Case {
        const char* line;
        const char* frame;
    };
    // The image is the last part of its path, or "app" when that equals the process name "radio".
    // Numbers are read as hexadecimal with or without "0x" and written in lower case without
    // leading zeros, so 0x000000000000001f gives +0x1f and 1A gives +0x1a. A missing fourth field
    // drops the address, an empty symbol or image keeps its comma, and two fields are too few for
    // a frame, which gives "--".
    const Case cases[] = {
        {"main\t0x000000000000001f\t/opt/bin/radio\t0x00000000004011ab", "app,main+0x1f,4011ab"},
        {"abort\t0x0000000000000010\t/lib/x86_64-linux-gnu/libc.so.6\t0x00007f0000001000",
         "libc.so.6,abort+0x10,7f0000001000"},
        {"f\t1A\t/lib/libz.so", "libz.so,f+0x1a"},
        {"\t0x0000000000000000\t\t0x0000000000000abc", ",+0x0,abc"},
        {"only\ttwo", "--"},
    };
    for (const Case& c : cases) EXPECT_EQ(GADCrashReportFrame(c.line, "radio"), c.frame) << c.line;
}

TEST(CrashReportParameters, RecordBecomesFilteredParameters) {
    // The empty line ends the stack, so the frame after it must not show up in "excst". The entry
    // with the empty key is dropped, while "eids" stays although its value is empty.
    Value::Dictionary record = {
        {"proc", Value("radio")},
        {"excn", Value("signal")},
        {"excr", Value("bad pointer 0xDEADbeef and 0x1")},
        {"eids", Value("")},
        {"", Value("")},
        {"_rawStackTrace", stack({"helper\t0x1\t/opt/bin/radio\t0x2", "GADThing\t0x3\t/opt/bin/radio\t0x4", "",
                                  "ignored\t0x5\t/x\t0x6"})},
    };
    GADCrashReportOptions options = defaults();
    options.symbolTable = "10:abcdef01\n";
    // The forwarded "id" collides with the identifier from defaults() on purpose: the forwarded
    // value must win.
    options.forwardedDefaults = {{"fwd", Value("v")}, {"id", Value("forwarded")}};
    auto parameters = GADCrashReportParameters(record, options);
    ASSERT_TRUE(parameters);
    // "exclc" is the first frame that matches a symbol pattern: helper matches none, so it is
    // GADThing, the second frame. "excst" lists both frames, matching or not.
    Value::Dictionary expected = {
        {"proc", Value("radio")},
        {"excn", Value("signal")},
        {"excr", Value("bad pointer # and #")},
        {"eids", Value("")},
        {"exclc", Value("app,GADThing+0x3,4")},
        {"excst", Value("app,helper+0x1,2\napp,GADThing+0x3,4")},
        {"symbolTable", Value("10:abcdef01\n")},
        {"id", Value("forwarded")},
        {"fwd", Value("v")},
    };
    EXPECT_EQ(*parameters, expected);
}

TEST(CrashReportParameters, RecordsThatAreNotSent) {
    // With sdkOnly set, a record needs a frame that matches a pattern. An empty pattern list
    // matches nothing, so even a GADx frame is not enough here.
    GADCrashReportOptions sdkOnlyWithoutPatterns = defaults();
    sdkOnlyWithoutPatterns.sdkOnly = true;
    sdkOnlyWithoutPatterns.symbolPatterns = {};
    Value::Dictionary withSDKFrame = {{"excn", Value("signal")}, {"_rawStackTrace", stack({"GADx\t0x1\t/a\t0x2"})}};
    EXPECT_EQ(GADCrashReportParameters(withSDKFrame, sdkOnlyWithoutPatterns), std::nullopt);

    GADCrashReportOptions sdkOnly = defaults();
    sdkOnly.sdkOnly = true;
    Value::Dictionary foreign = {{"excn", Value("signal")}, {"excr", Value("SIGSEGV")},
                                 {"_rawStackTrace", stack({"main\t0x1\t/a\t0x2"})}};
    EXPECT_EQ(GADCrashReportParameters(foreign, sdkOnly), std::nullopt);
    // The record refused above for want of patterns passes once "GAD" is among them.
    EXPECT_TRUE(GADCrashReportParameters(withSDKFrame, sdkOnly));

    // Only "id" would remain.
    EXPECT_EQ(GADCrashReportParameters({{"_x", Value("y")}, {"n", Value(3)}}, defaults()), std::nullopt);
    // The identifier in the options does not make a report of an empty record.
    EXPECT_EQ(GADCrashReportParameters({}, defaults()), std::nullopt);
}

// The patterns are regular expressions of the same dialect as every other pattern the SDK is sent.
TEST(CrashReportParameters, SymbolPatternsAreTheSDKsRegularExpressions) {
    struct Case {
        const char* text;
        std::vector<std::string> patterns;
        bool matches;
    };
    // A pattern may match anywhere in the text and respects case unless it says otherwise. One
    // that does not compile, such as "(unclosed", counts as no match and does not stop the later
    // "main" from being tried.
    const Case cases[] = {
        {"app,GADThing+0x3,4", {"GAD", "VUZ"}, true},
        {"app,gadthing+0x3,4", {"(?i)GADTHING"}, true},
        {"app,main+0x3,4", {"\\p{Lu}"}, false},
        {"app,Main+0x3,4", {"\\p{Lu}"}, true},
        {"app,main+0x3,4", {"(unclosed", "main"}, true},
        {"app,main+0x3,4", {"(unclosed"}, false},
        {"app,main+0x3,4", {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(GADStringMatchesAnyPattern(std::string(c.text), c.patterns), c.matches) << c.text;
    // An absent text matches no pattern.
    EXPECT_FALSE(GADStringMatchesAnyPattern(std::nullopt, {"GAD"}));

    // A reason of any length has its hexadecimal numbers hidden.
    std::string longNumber = "0x" + std::string(200000, 'f');
    // A matcher that recurses for each character could exhaust the stack on 200000 digits. The
    // second number checks that an upper-case "0X" is hidden too.
    Value::Dictionary record = {{"excn", Value("signal")}, {"excr", Value("at " + longNumber + " and 0X1A")}};
    auto parameters = GADCrashReportParameters(record, defaults());
    ASSERT_TRUE(parameters);
    EXPECT_EQ((*parameters)["excr"], Value("at # and #"));
}

// The frame is "a,", 600 letters and "+0x1", 606 characters in all, which the default bound must
// refuse. It is left out whole, not cut, and "excst" is then absent instead of empty; the other
// parameters still go out.
TEST(CrashReportParameters, StackBoundDropsAFirstFrameThatReachesIt) {
    std::string longSymbol(600, 's');
    Value::Dictionary record = {{"excn", Value("signal")},
                                {"_rawStackTrace", Value(Value::Array{Value(longSymbol + "\t0x1\t/a")})}};
    auto parameters = GADCrashReportParameters(record, defaults());
    ASSERT_TRUE(parameters);
    EXPECT_EQ(parameters->count("excst"), 0u);
}

// The bound is 600 characters, exclusive, counting one line feed between frames.
TEST(CrashReportParameters, StackKeepsFramesWhileTheTextStaysBelowTheBound) {
    // A line whose frame ("a," symbol "+0x1") is `length` characters long.
    auto line = [](size_t length) { return std::string(length - 6, 's') + "\t0x1\t/a"; };
    // The fixed parts "a," and "+0x1" take six characters. Lengths below 6 would wrap the unsigned
    // subtraction.
    auto frame = [](size_t length) { return "a," + std::string(length - 6, 's') + "+0x1"; };
    struct Case {
        std::vector<size_t> frames;
        std::optional<std::string> excst;
    };
    // Two frames of 299 and 300 make 299 + 1 + 300 = 600, which reaches the bound, so the second
    // is dropped. With 299 and 299 the sum is 599 and both stay.
    const Case cases[] = {
        {{600}, std::nullopt},
        {{599}, frame(599)},
        {{299, 300}, frame(299)},
        {{299, 299}, frame(299) + "\n" + frame(299)},
    };
    for (const Case& c : cases) {
        Value::Array lines;
        for (size_t length : c.frames) lines.emplace_back(line(length));
        Value::Dictionary record = {{"excn", Value("signal")}, {"_rawStackTrace", Value(lines)}};
        GADCrashReportOptions options = defaults();
        options.maxStack = 600;
        auto parameters = GADCrashReportParameters(record, options);
        ASSERT_TRUE(parameters);
        auto excst = parameters->find("excst");
        // A missing key is compared as nullopt, so an empty "excst" would fail the first case.
        EXPECT_EQ(excst == parameters->end() ? std::nullopt : std::optional<std::string>(*excst->second.asString()), c.excst)
            << c.frames.size() << " frames, first " << c.frames[0];
    }
}

TEST(CrashReportParameters, URLEncodesKeysAndValuesAndLeavesEmptyValuesBare) {
    // Yields nullopt when the base does not parse or the parameters cannot be added.
    auto reportURL = [](const std::string& base, const Value::Dictionary& parameters) -> std::optional<std::string> {
        std::optional<platform::URL> url = GADURLWithString(base);
        if (!url) return std::nullopt;
        std::optional<platform::URL> report = GADURLByAddingQueryParameters(*url, parameters);
        if (!report) return std::nullopt;
        return report->absoluteString();
    };
    Value::Dictionary parameters = {{"a&b=c", Value("x y/z")}, {"eids", Value("")}, {"id", Value("q-1._~")}};
    // A space becomes %20, not a plus sign, and the "&" and "=" inside a key are escaped so that
    // they cannot split the query. The characters "-._~" stay as they are.
    EXPECT_EQ(reportURL("https://h.example/zadv/gen_204", parameters),
              "https://h.example/zadv/gen_204?a%26b%3Dc=x%20y%2Fz&eids&id=q-1._~");
    // A query already in the base is kept, and the parameters follow after "&".
    EXPECT_EQ(reportURL("https://h.example/p?k=v", {{"id", Value("1")}}), "https://h.example/p?k=v&id=1");
    EXPECT_EQ(reportURL("not a url", parameters), std::nullopt);
}

}  // namespace
