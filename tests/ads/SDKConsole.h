#pragma once
// The SDK's console as one test sees it. The SDK writes its lines on a queue of its own, so the
// lines an earlier test of the same program asked for may still be on their way when the next
// test starts: they are written before the capture begins, and every line asked for before a read
// is written before that read.

#include <string>
#include <string_view>
#include <vector>

#include "ads/core/logging/GADLogger.h"
#include "platform/foundation/Log.h"

namespace adstest {

inline void flushSDKConsole() { GADLogger::sharedInstance().loggingQueue()->sync([] {}); }

class SDKConsole {
public:
    std::vector<platform::LogEntry> entries() const {
        flushSDKConsole();
        return capture_.entries();
    }

    bool contains(std::string_view text) const {
        flushSDKConsole();
        return capture_.contains(text);
    }

    // The SDK's own lines as the application's developer reads them: "<level> <message>".
    std::vector<std::string> lines() const {
        std::vector<std::string> lines;
        for (const auto& entry : entries()) {
            if (entry.subsystem == kGADLogSubsystem) lines.push_back(std::string(platform::toString(entry.level)) + " " + entry.message);
        }
        return lines;
    }

private:
    struct Flushed {
        Flushed() { flushSDKConsole(); }
    };
    Flushed flushed_;  // before the capture: earlier tests' lines stay out of it
    platform::LogCapture capture_;
};

}  // namespace adstest
