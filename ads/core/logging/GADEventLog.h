#pragma once
// The event channel of logging: internal diagnostics and public-API usage become notifications on
// the SDK's bus, collected by the event telemetry logger. Nothing here reaches the console. Each
// call formats on the caller's thread and posts asynchronously on the default global queue, only
// while event logging is on for the process (and, for error and general events, while their name
// is allow-listed). Without a context the root event context is the posting object.

#include <functional>
#include <memory>
#include <string>

#include "ads/core/logging/GADStringWithFormat.h"

class GADEventContext;

inline constexpr const char* kGADErrorEventNotification = "com.zivire.app.error.did";
inline constexpr const char* kGADGeneralEventNotification = "com.zivire.app.general-event.did";
inline constexpr const char* kGADPublicAPICallNotification = "com.zivire.app.public-api.call.did";

void GADLogErrorEvent(std::shared_ptr<GADEventContext> context, std::string message);
void GADLogGeneralEvent(std::shared_ptr<GADEventContext> context, std::string message);
void GADLogPublicAPICall(const std::string& description, std::shared_ptr<GADEventContext> context);

template <typename... Args>
void GADLogErrorEventWithFormat(std::shared_ptr<GADEventContext> context, std::string_view format, const Args&... args) {
    GADLogErrorEvent(std::move(context), GADStringWithFormat(format, args...));
}

template <typename... Args>
void GADLogGeneralEventWithFormat(std::shared_ptr<GADEventContext> context, std::string_view format,
                                  const Args&... args) {
    GADLogGeneralEvent(std::move(context), GADStringWithFormat(format, args...));
}

// Test hook: called with the message of every error event before the gates are checked, so
// that tests can see the reports of components without switching telemetry on.
void GADSetErrorEventObserverForTesting(std::function<void(const std::string&)> observer);
