#pragma once
// The processor time a process's main thread has used, as the system counts it. A web page runs
// its scripts on that thread: it tells a page that loops (the time grows as fast as the machine
// lets it) from one that waits for a turn on a busy machine (it hardly grows). Internal to the web
// library.

#include <sys/types.h>

#include <optional>
#include <string>

namespace platform::web {

// The main thread's user and system time in seconds; nullopt when `pid` names no process of
// ours that can be read (it ended, or the number is not a process's).
std::optional<double> mainThreadProcessorSeconds(pid_t pid);

// The same from the text of a thread's stat file; nullopt when it does not parse.
std::optional<double> processorSecondsFromStat(const std::string& stat);

}  // namespace platform::web
