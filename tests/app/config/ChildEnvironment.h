#pragma once
// The environment of a child process the tests start, made before the fork (the child may not
// allocate: another thread may hold the allocator's lock): this process's own, with DISPLAY
// replaced when `display` is given.
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

namespace apptest {

struct ChildEnvironment {
    explicit ChildEnvironment(const std::string& display) {
        for (char** e = environ; *e; ++e)
            if (display.empty() || std::string_view(*e).substr(0, 8) != "DISPLAY=") variables.push_back(*e);
        if (!display.empty()) variables.push_back("DISPLAY=" + display);
        for (auto& v : variables) pointers.push_back(v.data());
        pointers.push_back(nullptr);
    }
    char** envp() { return pointers.data(); }

    std::vector<std::string> variables;
    std::vector<char*> pointers;
};

}  // namespace apptest
