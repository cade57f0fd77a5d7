#pragma once
// The application's console lines ("Failed to load remote configuration: …", "Ready to play"):
// single lines on standard output, as the application prints them. ConsoleLineCapture lets
// tests read the lines printed while it is alive.
//
// Thread-safe: lines from different threads never interleave.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace app {

void printConsoleLine(std::string_view line);

class ConsoleLineCapture {
public:
    ConsoleLineCapture();
    ~ConsoleLineCapture();
    ConsoleLineCapture(const ConsoleLineCapture&) = delete;
    ConsoleLineCapture& operator=(const ConsoleLineCapture&) = delete;

    std::vector<std::string> lines() const;
    // Lines that begin with `prefix`.
    std::vector<std::string> linesStartingWith(std::string_view prefix) const;

    struct Sink;

private:
    std::shared_ptr<Sink> sink_;
};

}  // namespace app
