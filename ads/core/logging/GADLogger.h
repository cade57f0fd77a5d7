#pragma once
// Console lines for the application's developer, written to the system log (subsystem
// "com.zivire.ZuvedoRivudiVav", category "Default") on the serial queue
// "com.zivire.vorov.n.logging". The message is formatted on the caller's thread; lines are written
// in call order; the call never blocks on the write. Log type "error" (exactly) writes at the
// error level, anything else at the default level.

#include <memory>
#include <optional>
#include <string>

#include "ads/core/logging/GADStringWithFormat.h"
#include "platform/core/DispatchQueue.h"

inline constexpr const char* kGADLogSubsystem = "com.zivire.ZuvedoRivudiVav";
inline constexpr const char* kGADLogCategory = "Default";

class GADLogger {
public:
    static GADLogger& sharedInstance();

    // `feature` is accepted and unused; `logType` "error" selects the error level.
    template <typename... Args>
    void logFeature(const char* feature, const char* logType, std::string_view format, const Args&... args) {
        logMessage(logType, GADStringWithFormat(format, args...));
    }
    void logMessage(const char* logType, std::string message);

    const std::shared_ptr<platform::DispatchQueue>& loggingQueue() const { return loggingQueue_; }

private:
    GADLogger();
    std::shared_ptr<platform::DispatchQueue> loggingQueue_;
};
