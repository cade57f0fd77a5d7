/*
 * Formats each message into one line, writes it to stderr and copies it to every live LogCapture.
 * The process-wide state holds only weak pointers to the capture sinks, so it does not keep them
 * alive. Where both locks are needed, the state's mutex is taken before a sink's; keep that order
 * to avoid deadlock.
 */
#include "platform/foundation/Log.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/core/Clock.h"

namespace platform {

struct LogCapture::Sink {
    std::mutex mutex;
    std::vector<LogEntry> entries;
};

namespace {

struct LogState {
    std::mutex mutex;  // one line at a time, and the capture list
    std::vector<std::weak_ptr<LogCapture::Sink>> sinks;
};

LogState& state() {
    static LogState* s = new LogState();  // never destroyed: logging may happen during exit
    return *s;
}

std::string timestamp() {
    const double now = Clock::current().now();
    double whole = std::floor(now);
    // Rounding can reach 1000: a time ending in .9996 gives 1000 ms, which the next step carries
    // into the following second. floor keeps the fraction non-negative even before 1970, so -0.25
    // becomes second -1 and 750 ms.
    int millis = static_cast<int>(std::lround((now - whole) * 1000));
    if (millis >= 1000) {
        millis -= 1000;
        whole += 1;
    }
    const auto seconds = static_cast<time_t>(whole);
    struct tm parts {};
    gmtime_r(&seconds, &parts);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
    return buffer;
}

}  // namespace

const char* toString(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Default: return "default";
        case LogLevel::Error: return "error";
        case LogLevel::Fault: return "fault";
    }
    return "default";
}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

// The line is built before the lock is taken, so under contention lines may appear slightly out of
// timestamp order.
void Logger::log(LogLevel level, std::string_view message) const {
    std::string line = timestamp();
    line += ' ';
    line += subsystem_;
    line += '[';
    line += category_;
    line += "] ";
    line += toString(level);
    line += ": ";
    line += message;

    LogState& s = state();
    std::lock_guard lock(s.mutex);
    std::string withNewline = line + '\n';
    std::fwrite(withNewline.data(), 1, withNewline.size(), stderr);
    std::fflush(stderr);
    for (auto it = s.sinks.begin(); it != s.sinks.end();) {
        auto sink = it->lock();
        if (!sink) {
            // erase already returns the next element, so the loop must not advance again.
            it = s.sinks.erase(it);
            continue;
        }
        std::lock_guard sinkLock(sink->mutex);
        sink->entries.push_back(LogEntry{subsystem_, category_, level, std::string(message), line});
        ++it;
    }
}

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.sinks.push_back(sink_);
}

LogCapture::~LogCapture() {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    // Expired sinks are dropped along with this one. Since log holds the same mutex while it
    // delivers, no entry arrives once this is done.
    std::erase_if(s.sinks, [this](const std::weak_ptr<Sink>& w) {
        auto locked = w.lock();
        return !locked || locked == sink_;
    });
}

std::vector<LogEntry> LogCapture::entries() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->entries;
}

// Searches the message text alone, not the subsystem, category or level. An empty text matches as
// soon as one entry exists.
bool LogCapture::contains(std::string_view text) const {
    std::lock_guard lock(sink_->mutex);
    for (const auto& e : sink_->entries)
        if (e.message.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace platform
