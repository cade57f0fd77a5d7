#pragma once
// The "parameters" dictionary of a creative action notification, or null.

#include "ads/core/events/GADNotificationCenter.h"

inline const platform::Value::Dictionary* GADFullScreenActionParameters(const GADNotification& notification) {
    auto entry = notification.userInfo.find("parameters");
    return entry == notification.userInfo.end() ? nullptr : entry->second.asDictionary();
}
