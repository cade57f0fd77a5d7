/*
 * Writes console lines to standard output and copies each one to the captures alive at that
 * moment. A capture owns its sink, while the process-wide console keeps only weak references, so
 * registering a capture does not prolong its sink's life. Locks are taken in one order, console
 * first and sink second; reversing it somewhere could deadlock.
 */
#include "app/config/ConsoleLine.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace app {

struct ConsoleLineCapture::Sink {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

namespace {

struct Console {
    std::mutex mutex;
    std::vector<std::weak_ptr<ConsoleLineCapture::Sink>> captures;
};

// Never destroyed, so threads still printing during process exit find a valid mutex.
Console& console() {
    static auto* instance = new Console();
    return *instance;
}

}  // namespace

void printConsoleLine(std::string_view line) {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    for (const auto& weak : c.captures) {
        if (auto sink = weak.lock()) {
            std::lock_guard sinkLock(sink->mutex);
            sink->lines.emplace_back(line);
        }
    }
}

ConsoleLineCapture::ConsoleLineCapture() : sink_(std::make_shared<Sink>()) {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    c.captures.push_back(sink_);
}

ConsoleLineCapture::~ConsoleLineCapture() {
    Console& c = console();
    std::lock_guard lock(c.mutex);
    // Drops this capture's sink along with entries that have already expired.
    std::erase_if(c.captures, [this](const auto& weak) {
        auto sink = weak.lock();
        return !sink || sink == sink_;
    });
}

std::vector<std::string> ConsoleLineCapture::lines() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->lines;
}

std::vector<std::string> ConsoleLineCapture::linesStartingWith(std::string_view prefix) const {
    std::vector<std::string> found;
    // lines() returns a copy, so moving strings out of it leaves the sink intact.
    for (auto& line : lines())
        if (line.starts_with(prefix)) found.push_back(std::move(line));
    return found;
}

}  // namespace app
