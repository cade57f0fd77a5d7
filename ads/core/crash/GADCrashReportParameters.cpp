/*
 * Reshapes a parsed crash record into the flat set of strings that a report sends, or decides that
 * it should not be sent. Raw stack lines become short frames first, because both the search for
 * the SDK's own frame and the length-limited stack work on those frames. The reason is masked
 * next, then the sdkOnly filter runs, and a final pass picks the entries that may go out. The
 * record is taken by value and edited as working storage.
 */
#include "ads/core/crash/GADCrashReportParameters.h"

#include <cstdio>

#include "ads/core/logging/GADEventLog.h"
#include "platform/util/RegularExpression.h"

namespace {

std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// Text without a leading hexadecimal number gives 0; a 0x prefix is accepted, so 0x1f and 1f both
// give 31.
unsigned long long scanHex(const std::string& text) {
    unsigned long long value = 0;
    std::sscanf(text.c_str(), "%llx", &value);
    return value;
}

std::optional<std::string> stringEntry(const platform::Value::Dictionary& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || !it->second.asString()) return std::nullopt;
    return *it->second.asString();
}

}  // namespace

bool GADStringMatchesAnyPattern(const std::optional<std::string>& text, const std::vector<std::string>& patterns) {
    if (!text) return false;
    for (const std::string& pattern : patterns) {
        // A pattern that is not a regular expression finds nothing.
        platform::Result<platform::RegularExpression> expression = platform::RegularExpression::make(pattern);
        if (expression.ok() && expression.value().firstMatch(*text)) return true;
    }
    return false;
}

std::string GADCrashReportFrame(const std::string& line, const std::string& processName) {
    std::vector<std::string> fields = splitAt(line, '\t');
    if (fields.size() < 3) {
        GADLogErrorEventWithFormat(nullptr, "Invalid stack trace frame. %@", line);
        return "--";
    }
    // For a bare name rfind returns npos, and npos + 1 wraps to 0, which keeps the whole field.
    std::string image = fields[2].substr(fields[2].rfind('/') + 1);
    if (fields[2] == processName || image == processName) image = "app";
    char numbers[64];
    if (fields.size() > 3) {
        std::snprintf(numbers, sizeof numbers, "+0x%llx,%llx", scanHex(fields[1]), scanHex(fields[3]));
    } else {
        std::snprintf(numbers, sizeof numbers, "+0x%llx", scanHex(fields[1]));
    }
    return image + "," + fields[0] + numbers;
}

std::optional<platform::Value::Dictionary> GADCrashReportParameters(platform::Value::Dictionary record,
                                                                    const GADCrashReportOptions& options) {
    if (options.symbolTable) record["symbolTable"] = platform::Value(*options.symbolTable);
    if (record.empty()) return std::nullopt;

    std::vector<std::string> frames;
    std::string processName = stringEntry(record, "proc").value_or("");
    if (auto stack = record.find("_rawStackTrace"); stack != record.end() && stack->second.asArray()) {
        for (const platform::Value& line : *stack->second.asArray()) {
            const std::string* text = line.asString();
            // The record's closing line feed leaves an empty last line, which ends the stack here.
            if (!text || text->empty()) break;
            frames.push_back(GADCrashReportFrame(*text, processName));
        }
    }
    std::optional<std::string> firstSDKFrame;
    for (const std::string& frame : frames) {
        if (GADStringMatchesAnyPattern(frame, options.symbolPatterns)) {
            firstSDKFrame = frame;
            break;
        }
    }
    if (firstSDKFrame) record["exclc"] = platform::Value(*firstSDKFrame);

    std::optional<std::string> reason = stringEntry(record, "excr");
    if (reason) {
        static const platform::RegularExpression hexNumber =
            platform::RegularExpression::make("0[xX][a-fA-F0-9]+").value();
        std::string hidden = hexNumber.stringByReplacingMatches(*reason, "#");
        if (!hidden.empty()) {
            reason = hidden;
            record["excr"] = platform::Value(hidden);
        }
    }
    // The masked reason is searched, not the original. With no patterns nothing matches, so
    // sdkOnly then drops every record.
    if (options.sdkOnly && !firstSDKFrame && !GADStringMatchesAnyPattern(reason, options.symbolPatterns)) {
        return std::nullopt;
    }

    std::string stack;
    // Starting at -1 cancels the separator counted for the first frame: frames of 10 and 12
    // characters give 10, then 23, so keeping the second needs a maxStack of at least 24.
    int64_t length = -1;
    size_t kept = 0;
    for (const std::string& frame : frames) {
        length += 1 + static_cast<int64_t>(frame.size());
        if (length >= options.maxStack) break;
        stack += (kept++ == 0 ? "" : "\n") + frame;
    }
    if (kept > 0) record["excst"] = platform::Value(stack);

    record["id"] = platform::Value(options.identifier);
    // Applied after the rest, so a forwarded default replaces a record entry with the same key,
    // "id" included.
    for (const auto& [key, value] : options.forwardedDefaults) record[key] = value;

    platform::Value::Dictionary parameters;
    for (auto& [key, value] : record) {
        if (key.empty() || key[0] == '_' || !value.asString()) continue;
        parameters[key] = value;
    }
    // The id normally takes one place, so fewer than two entries means there is nothing to say
    // about the crash.
    if (parameters.size() < 2) return std::nullopt;
    return parameters;
}
