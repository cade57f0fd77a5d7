#pragma once
// Shared pieces of the crash tests: the crash folder of the test data root, and a child process
// that starts the crash reporter over the same data root and crashes.
#include <string>
#include <vector>

namespace crashtest {

std::string crashDirectory();
std::string crashFile(const std::string& name);
std::string readFile(const std::string& path);
// Removes every crash file and forgets the cached count.
void clearCrashFiles();

struct ChildResult {
    int signal = 0;     // the signal that ended it, 0 when it exited
    int exitCode = -1;  // when it exited
    std::string output;  // what it printed on standard output
};

// Runs the child over `dataRoot` (and the test bundle) with the arguments that follow those two.
ChildResult runChild(const std::string& dataRoot, const std::vector<std::string>& arguments);

// Runs the child in `mode` ("segv" or "exception") with the query identifiers; returns the signal
// that ended it (0 when it exited).
int runCrashingChild(const std::string& mode, const std::vector<std::string>& queryIDs = {});

}  // namespace crashtest
