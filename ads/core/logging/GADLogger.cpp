/*
 * Hands each finished message to one serial queue, owned by the shared instance, whose blocks
 * write it to the system log.
 */
#include "ads/core/logging/GADLogger.h"

#include <cstring>

#include "ads/core/dispatch/GADDispatch.h"
#include "platform/foundation/Log.h"

GADLogger& GADLogger::sharedInstance() {
    // Never deleted, so code that runs during static destruction can still log.
    static GADLogger* instance = new GADLogger();
    return *instance;
}

GADLogger::GADLogger()
    : loggingQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.logging", GADQueueAttribute::Serial,
                                           GADQualityOfService::Utility)) {}

void GADLogger::logMessage(const char* logType, std::string message) {
    // Compared here because the pointer may no longer be valid when the block runs; null selects
    // the default level.
    bool isError = logType && std::strcmp(logType, "error") == 0;
    loggingQueue_->async([isError, message = std::move(message)] {
        platform::Logger handle(kGADLogSubsystem, kGADLogCategory);
        handle.log(isError ? platform::LogLevel::Error : platform::LogLevel::Default, message);
    });
}
