/*
 * Collects text about the running app ahead of time and writes it to disk, with the stack, when a
 * signal or an uncaught exception arrives. The setters build ordinary strings and publish them as
 * C string copies in atomic pointers; the handlers merely load those pointers, since a signal may
 * interrupt an allocator that holds its lock. Both handlers end in writeRecord, each with its own
 * file path, and a handler that finds a null path leaves no record, so paths are set before
 * installing. The parser at the end turns such a file back into a dictionary.
 */
#include "ads/core/crash/GADCrashHandlers.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "ads/core/crash/GADCrashReporterPersistedCount.h"
#include "ads/core/logging/GADEventLog.h"
#include "platform/system/CallStack.h"
#include "platform/system/CrashSignals.h"
#include "platform/system/Exception.h"
#include "platform/system/SignalSafeWriter.h"
#include "platform/system/UncaughtExceptionHandler.h"

namespace {

constexpr int kMaxFrames = 128;

std::atomic<char*> gSignalFilePath{nullptr};
std::atomic<char*> gExceptionFilePath{nullptr};
std::atomic<char*> gCountFilePath{nullptr};
std::atomic<char*> gEnvironmentText{nullptr};
std::atomic<char*> gExperimentIDsText{nullptr};
std::atomic<char*> gActiveQueryIDsText{nullptr};
// Set by either handler and not cleared again, so from the first crash on replaceText leaves old
// copies allocated.
std::atomic<bool> gCrashInProgress{false};
std::atomic<bool> gHandlingEnabled{true};
std::atomic<bool> gReportingDisabled{false};
// Lets one crash count once: when an exception is followed by a signal in the same process, only
// the first of the two writes the count file.
std::atomic<bool> gCountWritten{false};
platform::UncaughtExceptionHandler gPreviousExceptionHandler = nullptr;
// Static storage, so that onSignal needs neither the heap nor room for 128 pointers on a possibly
// small signal stack.
void* gFrames[kMaxFrames];

// The exchange hands each caller a different old pointer, so two threads setting one field cannot
// free the same copy. The new copy ends at the first NUL in the text.
void replaceText(std::atomic<char*>& field, const std::string& text) {
    char* old = field.exchange(::strdup(text.c_str()));
    // A handler on another thread may be writing the old copy out.
    if (!gCrashInProgress.load()) std::free(old);
}

std::string withoutSeparators(std::string text) {
    for (char& c : text) {
        if (c == '\t' || c == '\n') c = ' ';
    }
    return text;
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        // The address test adds the comma even after an empty first item: "" and "a" give ",a",
        // where testing the text alone would give "a".
        if (!text.empty() || &item != &items.front()) text += ',';
        text += item;
    }
    return text;
}

// Signal-safe: the value with every tab and line feed written as a space.
void writeValue(platform::SignalSafeWriter& writer, const char* value) {
    if (value == nullptr) return;
    const char* run = value;
    for (const char* c = value;; ++c) {
        // Each separator, and the final NUL, flushes the run before it. For a TAB b the loop
        // writes "a", a space, then "b", without needing a buffer.
        if (*c == '\t' || *c == '\n' || *c == '\0') {
            writer.text(std::string_view(run, static_cast<size_t>(c - run)));
            if (*c == '\0') return;
            writer.text(" ");
            run = c + 1;
        }
    }
}

void writeLine(platform::SignalSafeWriter& writer, const char* key, const char* value) {
    writer.text(key);
    writer.text("\t");
    writeValue(writer, value);
    writer.text("\n");
}

// Signal-safe: the count before this crash, writing the new count once per process.
uint32_t countCrash() {
    const char* path = gCountFilePath.load();
    uint32_t previous = GADCrashReporterLoadCount(path);
    // An unset count starts at 1; a previous count of 4 stores 5, while 4 is returned for the
    // record.
    uint32_t next = previous == kGADCrashCountUnset ? 1 : previous + 1;
    if (path != nullptr && !gCountWritten.exchange(true)) {
        int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
        if (fd >= 0) {
            ssize_t ignored = ::write(fd, &next, sizeof next);
            (void)ignored;
            ::close(fd);
        }
    }
    return previous;
}

void writeCount(platform::SignalSafeWriter& writer, uint32_t previous) {
    writer.text("ccc\t");
    // The unset value is tested before the high bit, so it is written as -1 even if it has that
    // bit set; other values from 0x80000000 up become -2.
    if (previous == kGADCrashCountUnset) writer.text("-1");
    else if (previous & 0x80000000u) writer.text("-2");
    else writer.decimal(static_cast<std::uint64_t>(previous));
    writer.text("\n");
}

// Signal-safe. Values are NUL-terminated; the frames are written as the loader names them.
void writeRecord(const char* path, const char* name, const char* reason, const std::uintptr_t* addresses,
                 void* const* frames, int count) {
    // Counted before the record file is opened, so a crash whose record cannot be created still
    // raises the count.
    uint32_t previous = countCrash();
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
    if (fd < 0) return;
    platform::SignalSafeWriter writer(fd);
    writer.text(gEnvironmentText.load());
    writer.text("\n");
    writeLine(writer, "eids", gExperimentIDsText.load());
    writeLine(writer, "zid", gActiveQueryIDsText.load());
    writeLine(writer, "excn", name);
    writeLine(writer, "excr", reason);
    writeCount(writer, previous);
    writer.text("stack-start\t\n");
    for (int i = 0; i < count; ++i) {
        // Exactly one source is used: the exception handler passes integer addresses, the signal
        // handler raw frame pointers. With a count of zero neither is touched.
        std::uintptr_t address = addresses ? addresses[i] : reinterpret_cast<std::uintptr_t>(frames[i]);
        platform::CallStack::writeFrameLine(writer, address);
    }
    ::close(fd);
}

// Signal-safe: how many captured frames belong to the handler, up to and including the frame of
// the platform's handler that called this one; the first frame when that frame is not found.
int handlerFrameCount(void* const* frames, int captured, void* returnAddress) {
    // With the return address at index 2 the result is 3, and onSignal starts the written stack at
    // frames[3].
    for (int i = 0; i < captured; ++i) {
        if (frames[i] == returnAddress) return i + 1;
    }
    return captured > 0 ? 1 : 0;
}

// Must stay out of line: if inlined, its return address would no longer be the one inside the
// platform's handler that handlerFrameCount looks for.
[[gnu::noinline]] void onSignal(int signal) {
    gCrashInProgress.store(true);
    int captured = platform::CallStack::captureReturnAddresses(gFrames, kMaxFrames);
    const char* path = gSignalFilePath.load();
    if (!GADCrashReporterShouldHandleCrashes() || path == nullptr) return;
    int skipped = handlerFrameCount(gFrames, captured, __builtin_return_address(0));
    writeRecord(path, "signal", platform::CrashSignals::name(signal), nullptr, gFrames + skipped, captured - skipped);
}

void onUncaughtException(const platform::Exception& exception) {
    gCrashInProgress.store(true);
    const char* path = gExceptionFilePath.load();
    if (GADCrashReporterShouldHandleCrashes() && path != nullptr) {
        const auto& addresses = exception.callStackReturnAddresses();
        writeRecord(path, exception.name().c_str(), exception.reason().c_str(), addresses.data(), nullptr,
                    static_cast<int>(addresses.size()));
    }
    // Runs whether or not a record was written, so turning handling off does not silence a handler
    // installed before this one.
    if (gPreviousExceptionHandler != nullptr) gPreviousExceptionHandler(exception);
}

}  // namespace

void GADCrashReporterSetFilePaths(const std::string& signalFile, const std::string& exceptionFile,
                                  const std::string& countFile) {
    replaceText(gSignalFilePath, signalFile);
    replaceText(gExceptionFilePath, exceptionFile);
    replaceText(gCountFilePath, countFile);
}

void GADCrashReporterSetEnvironmentInfo(const std::vector<std::pair<std::string, std::string>>& environment) {
    std::string text;
    for (const auto& [key, value] : environment) {
        // Each entry already added contains a tab, so the text is empty only before the first
        // entry, even if that entry's key and value are empty.
        if (!text.empty()) text += '\n';
        text += withoutSeparators(key) + '\t' + withoutSeparators(value);
    }
    replaceText(gEnvironmentText, text);
}

void GADCrashReporterSetExperimentIDs(const std::vector<std::string>& identifiers) {
    replaceText(gExperimentIDsText, joined(identifiers));
}

void GADCrashReporterSetActiveQueryIDs(const std::vector<std::string>& identifiers) {
    // The set also sorts, so the text does not depend on the order in which the identifiers were
    // added.
    std::set<std::string> distinct(identifiers.begin(), identifiers.end());
    replaceText(gActiveQueryIDsText, joined(std::vector<std::string>(distinct.begin(), distinct.end())));
}

std::string GADCrashReporterActiveQueryIDsForTesting() {
    const char* text = gActiveQueryIDsText.load();
    return text ? text : "";
}

void GADCrashReporterInstallExceptionHandler() {
    platform::UncaughtExceptionHandler current = platform::getUncaughtExceptionHandler();
    // A second install finds this handler in place; saving it as the previous one would make it
    // call itself without end.
    if (current != &onUncaughtException) gPreviousExceptionHandler = current;
    platform::setUncaughtExceptionHandler(&onUncaughtException);
}

void GADCrashReporterInstallSignalHandlers() {
    // Primed before the handlers can run, so that the first unwinding does not happen inside a
    // crash.
    platform::CallStack::primeUnwinder();
    for (int signal : platform::CrashSignals::install(&onSignal)) {
        GADLogErrorEventWithFormat(nullptr, "Error registering signal handler for signal %d", signal);
    }
}

bool GADCrashReporterShouldHandleCrashes() { return gHandlingEnabled.load() && !gReportingDisabled.load(); }

void GADCrashReporterSetHandlingEnabled(bool enabled) { gHandlingEnabled.store(enabled); }

void GADDisableCrashReporting() { gReportingDisabled.store(true); }

bool GADCrashReportingDisabled() { return gReportingDisabled.load(); }

void GADCrashReporterResetCount() {
    if (const char* path = gCountFilePath.load()) ::unlink(path);
    GADCrashReporterStoreCount(0);
}

std::optional<platform::Value::Dictionary> GADCrashReportDictionaryFromText(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    platform::Value::Dictionary dictionary;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        size_t firstTab = line.find('\t');
        std::string key = line.substr(0, firstTab);
        if (key == "stack-start") {
            // Lines after the marker are kept whole, tabs included, for GADCrashReportFrame to
            // split.
            if (i + 1 < lines.size()) {
                platform::Value::Array stack;
                for (size_t j = i + 1; j < lines.size(); ++j) stack.emplace_back(lines[j]);
                dictionary["_rawStackTrace"] = platform::Value(std::move(stack));
            }
            break;
        }
        // The key ends at the first tab and the value starts after the last: a TAB b TAB c stores
        // "c" under "a". Without a tab the whole line serves as both. A repeated key keeps its
        // last value.
        size_t lastTab = line.rfind('\t');
        dictionary[key] = platform::Value(lastTab == std::string::npos ? line : line.substr(lastTab + 1));
    }
    return dictionary;
}

std::optional<platform::Value::Dictionary> GADCrashReportDictionaryFromFile(const std::string& path) {
    // A file that opens may still fail to read (a directory in its place, an I/O error): that is
    // reported too, and only a missing file goes unmentioned.
    int error = 0;
    std::string text;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
    } else {
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                text.append(buffer, static_cast<size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                // errno is saved here because close could change it. Text read before the failure
                // is dropped, as a cut record would look complete.
                if (n < 0) error = errno;
                break;
            }
        }
        ::close(fd);
    }
    if (error) {
        if (error != ENOENT) {
            GADLogErrorEventWithFormat(nullptr, "Error reading contents of previous crash report. Error: %@",
                                       std::string(std::strerror(error)));
        }
        return std::nullopt;
    }
    return GADCrashReportDictionaryFromText(text);
}
