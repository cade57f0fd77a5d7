/*
 * Looks the setting up on every call and caches nothing.
 */
#include "ads/core/net/GADUserAgent.h"

#include "ads/core/settings/GADSettings.h"

std::string GADUserAgentString() { return GADSettings::sharedInstance()->stringForKey("session_user_agent"); }
