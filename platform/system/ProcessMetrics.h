#pragma once
// What the running process costs: the calling thread's processor time, and the process's
// resident and virtual memory. Read from the kernel at each call; thread-safe. Tests set the
// memory readings.

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

struct MemoryUsage {
    std::uint64_t residentBytes = 0;
    std::uint64_t virtualBytes = 0;

    bool operator==(const MemoryUsage&) const = default;
};

struct ThreadCPUTimes {
    double user = 0;
    double system = 0;
};

class ProcessMetrics {
public:
    // User plus system time of the calling thread, in seconds.
    static double threadCPUTime();
    // The calling thread's user and system times apart, in seconds; nullopt when unreadable.
    static std::optional<ThreadCPUTimes> threadCPUTimes();
    // nullopt when /proc/self/statm cannot be read or does not parse.
    static std::optional<MemoryUsage> memoryUsage();
    // The answer of memoryUsage() until reset; the inner nullopt makes the reading fail.
    static void setMemoryUsageForTesting(std::optional<MemoryUsage> usage);
    static void resetForTesting();
    // The first two fields of a statm text (virtual and resident sizes, in pages), times the page
    // size; nullopt for anything else, and for sizes that do not fit in 64 bits.
    static std::optional<MemoryUsage> parseStatm(std::string_view text, std::uint64_t pageSize);
};

}  // namespace platform
