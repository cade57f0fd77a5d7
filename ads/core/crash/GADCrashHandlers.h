#pragma once
// The crash context and the handlers that write a crash record at the moment of a crash.
//
// The context is process-wide: file paths and texts (private NUL-terminated copies, swapped
// atomically) and flags, filled beforehand by the crash reporter and the active query list, so
// that the signal path allocates nothing and calls only signal-safe functions.
//
// A crash record is lines of key TAB value LF, in order: the environment lines, "eids", "zid",
// "excn", "excr", "ccc", "stack-start", then one frame line per return address. Tabs and line
// feeds inside a value are written as spaces, so no value can forge a key or cut the stack.
// Crash files are truncated when opened, so a shorter record never keeps an older one's tail.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

void GADCrashReporterSetFilePaths(const std::string& signalFile, const std::string& exceptionFile,
                                  const std::string& countFile);
// One line per entry, in the given order.
void GADCrashReporterSetEnvironmentInfo(const std::vector<std::pair<std::string, std::string>>& environment);
void GADCrashReporterSetExperimentIDs(const std::vector<std::string>& identifiers);
// Distinct identifiers joined by ",".
void GADCrashReporterSetActiveQueryIDs(const std::vector<std::string>& identifiers);
// The active query identifiers text as a record would show it.
std::string GADCrashReporterActiveQueryIDsForTesting();

void GADCrashReporterInstallExceptionHandler();
void GADCrashReporterInstallSignalHandlers();

bool GADCrashReporterShouldHandleCrashes();
void GADCrashReporterSetHandlingEnabled(bool enabled);
// One-way for the process.
void GADDisableCrashReporting();
bool GADCrashReportingDisabled();
void GADCrashReporterResetCount();

// The record read back: key -> value, and "_rawStackTrace" (array of the lines after
// "stack-start") when there are any. Nothing for a missing, unreadable or empty file.
std::optional<platform::Value::Dictionary> GADCrashReportDictionaryFromFile(const std::string& path);
// The same from a record's text (empty text gives nothing).
std::optional<platform::Value::Dictionary> GADCrashReportDictionaryFromText(const std::string& text);
