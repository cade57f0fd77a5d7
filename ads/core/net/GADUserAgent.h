#pragma once
// The SDK's user-agent text for its HTTP requests, possibly empty: the live setting
// "session_user_agent" (set at SDK start, until the web view controller reports the engine's).

#include <string>

std::string GADUserAgentString();
