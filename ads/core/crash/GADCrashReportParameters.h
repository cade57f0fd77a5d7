#pragma once
// Turns a crash record read back from its file into the parameters of its report: frames in the
// form "image,symbol+0xoffset,address", the first frame of the SDK's own ("exclc"), the leading
// frames within the length bound ("excst"), the reason with hexadecimal numbers hidden, and only
// string entries whose keys are not empty and do not begin with "_".
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

struct GADCrashReportOptions {
    std::vector<std::string> symbolPatterns;  // regular expressions marking the SDK's frames
    bool sdkOnly = false;                     // report only crashes where a pattern is found
    int64_t maxStack = 600;                   // upper bound (exclusive) on the "excst" length
    std::string identifier;                   // the "id" parameter
    platform::Value::Dictionary forwardedDefaults;
    std::optional<std::string> symbolTable;
};

// True when any pattern, as a regular expression, is found anywhere in the text.
bool GADStringMatchesAnyPattern(const std::optional<std::string>& text, const std::vector<std::string>& patterns);

// One line of a record's stack as a report frame; "--" (reported) for a malformed line.
std::string GADCrashReportFrame(const std::string& line, const std::string& processName);

// The report's parameters, or nothing when the record is not to be sent.
std::optional<platform::Value::Dictionary> GADCrashReportParameters(platform::Value::Dictionary record,
                                                                    const GADCrashReportOptions& options);
