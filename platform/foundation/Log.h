#pragma once
// The system log: one line per message on standard error,
//   "<time> <subsystem>[<category>] <level>: <message>"
// with the wall time of Clock (UTC, "YYYY-MM-DD HH:MM:SS.mmm") and the level's name ("debug",
// "info", "default", "error", "fault"). Thread-safe; lines never interleave.
// LogCapture lets tests read the lines logged while it is alive.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LogLevel { Debug, Info, Default, Error, Fault };

const char* toString(LogLevel level);

class Logger {
public:
    Logger(std::string subsystem, std::string category);

    void log(LogLevel level, std::string_view message) const;
    void debug(std::string_view message) const { log(LogLevel::Debug, message); }
    void info(std::string_view message) const { log(LogLevel::Info, message); }
    void notice(std::string_view message) const { log(LogLevel::Default, message); }
    void error(std::string_view message) const { log(LogLevel::Error, message); }
    void fault(std::string_view message) const { log(LogLevel::Fault, message); }

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

private:
    std::string subsystem_;
    std::string category_;
};

struct LogEntry {
    std::string subsystem;
    std::string category;
    LogLevel level = LogLevel::Default;
    std::string message;
    std::string line;  // the full line as written, without the newline
};

// Records every line logged (from any thread) while alive; lines still go to standard error.
// Captures may nest; each sees the lines logged during its own lifetime.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> entries() const;
    // True when some captured message contains `text`.
    bool contains(std::string_view text) const;

    struct Sink;

private:
    std::shared_ptr<Sink> sink_;
};

}  // namespace platform
