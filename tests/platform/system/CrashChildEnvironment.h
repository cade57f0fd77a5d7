#pragma once
// The environment for a child process whose crash our own handlers must record: this process's
// environment, with the sanitizer told to leave fatal signals, the alternate stack and leak
// checking to the program.

#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace sonvaletest {

inline std::vector<std::string> crashChildEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string_view(*entry).rfind("ASAN_OPTIONS=", 0) != 0) environment.emplace_back(*entry);
    }
    environment.emplace_back(
        "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
        "use_sigaltstack=0:detect_leaks=0");
    return environment;
}

}  // namespace sonvaletest
