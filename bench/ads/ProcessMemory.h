#pragma once
// The process's memory as the memory benchmarks report it.

#include <malloc.h>

#include <fstream>
#include <string>

namespace adsbench {

// Bytes the allocator has handed out and not had back.
inline double heapInUseMB() {
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1 << 20);
}

// Resident memory in MB, now ("VmRSS") or at its peak since the last reset ("VmHWM").
inline double residentMB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(line.find(':') + 1)) / 1024;
    }
    return 0;
}

}  // namespace adsbench
