#pragma once
// The SDK's console lines as the application's developer reads them: "<level> <message>".

#include <string>
#include <vector>

#include "ads/core/logging/GADLogger.h"
#include "platform/foundation/Log.h"

// The lines written while the capture lived, once every line asked for before has been written.
inline std::vector<std::string> consoleLines(const platform::LogCapture& capture) {
    GADLogger::sharedInstance().loggingQueue()->sync([] {});
    std::vector<std::string> lines;
    for (const auto& entry : capture.entries()) {
        if (entry.subsystem == kGADLogSubsystem) lines.push_back(std::string(platform::toString(entry.level)) + " " + entry.message);
    }
    return lines;
}
