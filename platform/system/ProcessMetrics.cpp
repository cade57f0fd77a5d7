/*
 * Reads the calling thread's processor time through getrusage and the process's memory from
 * /proc/self/statm, whose text parseStatm turns into bytes. A memory reading stored by a test,
 * guarded by a mutex, takes the place of the file; processor times have no such replacement.
 */
#include "platform/system/ProcessMetrics.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {
namespace {

// Takes one number off the front of the text, so repeated calls walk the fields: "1200 300" gives
// 1200 and leaves " 300". After a failure the text may already be partly consumed.
std::optional<std::uint64_t> nextNumber(std::string_view& text) {
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    text.remove_prefix(start);
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    // A number must end at a space, a newline or the end of the text, so "12kB" is refused rather
    // than read as 12.
    if (!text.empty() && text.front() != ' ' && text.front() != '\n') return std::nullopt;
    return value;
}

std::optional<std::uint64_t> bytes(std::uint64_t pages, std::uint64_t pageSize) {
    // Dividing the limit avoids the overflow it tests for: at 4096 bytes a page, 2^52 pages or
    // more give nullopt. The zero check prevents a division by zero.
    if (pageSize != 0 && pages > UINT64_MAX / pageSize) return std::nullopt;
    return pages * pageSize;
}

std::mutex& memoryUsageLock() {
    static auto* lock = new std::mutex();
    return *lock;
}

// The outer optional says whether a test has set a reading; the inner one is that reading, nullopt
// for a failed one.
std::optional<std::optional<MemoryUsage>>& memoryUsageForTesting() {
    static auto* usage = new std::optional<std::optional<MemoryUsage>>();
    return *usage;
}

}  // namespace

double ProcessMetrics::threadCPUTime() {
    std::optional<ThreadCPUTimes> times = threadCPUTimes();
    // A failed reading gives 0, which callers cannot tell from a thread that has used no time;
    // threadCPUTimes() keeps the two apart.
    return times ? times->user + times->system : 0;
}

std::optional<ThreadCPUTimes> ProcessMetrics::threadCPUTimes() {
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) != 0) return std::nullopt;
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return ThreadCPUTimes{seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

std::optional<MemoryUsage> ProcessMetrics::parseStatm(std::string_view text, std::uint64_t pageSize) {
    auto virtualPages = nextNumber(text);
    auto residentPages = virtualPages ? nextNumber(text) : std::nullopt;
    if (!residentPages) return std::nullopt;
    auto virtualBytes = bytes(*virtualPages, pageSize);
    auto residentBytes = bytes(*residentPages, pageSize);
    if (!virtualBytes || !residentBytes) return std::nullopt;
    // The text has the virtual size first, the structure the resident size. "1200 300" with
    // 4096-byte pages gives 1228800 resident and 4915200 virtual bytes.
    return MemoryUsage{*residentBytes, *virtualBytes};
}

std::optional<MemoryUsage> ProcessMetrics::memoryUsage() {
    {
        std::lock_guard<std::mutex> guard(memoryUsageLock());
        if (memoryUsageForTesting()) return *memoryUsageForTesting();
    }
    // A file that cannot be opened leaves the text empty, which parseStatm turns into nullopt.
    std::ifstream file("/proc/self/statm");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return std::nullopt;
    return parseStatm(text, static_cast<std::uint64_t>(pageSize));
}

void ProcessMetrics::setMemoryUsageForTesting(std::optional<MemoryUsage> usage) {
    std::lock_guard<std::mutex> guard(memoryUsageLock());
    // Fills the outer optional even when usage is nullopt, so a simulated failure stays distinct
    // from no override.
    memoryUsageForTesting().emplace(usage);
}

void ProcessMetrics::resetForTesting() {
    std::lock_guard<std::mutex> guard(memoryUsageLock());
    memoryUsageForTesting().reset();
}

}  // namespace platform
