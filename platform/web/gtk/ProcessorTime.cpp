#include "platform/web/gtk/ProcessorTime.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace platform::web {

std::optional<double> processorSecondsFromStat(const std::string& stat) {
    // "pid (name) state ...": the name may hold spaces and parentheses; the last ')' ends it.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    // From the state on, user and system time are the 12th and 13th fields, in clock ticks.
    std::string skipped;
    for (int i = 0; i < 11; ++i) {
        if (!(fields >> skipped)) return std::nullopt;
    }
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system)) return std::nullopt;
    const long ticks = sysconf(_SC_CLK_TCK);
    if (ticks <= 0) return std::nullopt;
    return static_cast<double>(user + system) / static_cast<double>(ticks);
}

std::optional<double> mainThreadProcessorSeconds(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    const std::string id = std::to_string(pid);
    std::ifstream file("/proc/" + id + "/task/" + id + "/stat");
    std::string stat;
    if (!std::getline(file, stat)) return std::nullopt;
    return processorSecondsFromStat(stat);
}

}  // namespace platform::web
