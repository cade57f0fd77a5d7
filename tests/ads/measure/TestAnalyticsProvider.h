#pragma once
// An analytics framework of the tests' own, registered under the framework's class names before
// main(). It records every message it gets. kAnalyticsVariantVariable picks a flawed framework
// for tests that run in a fresh process: "absent" (none registered), "partial-reporters" (the
// reporters lack endAdUnitExposure: and setScreenName:screenClass:, the identifiers origin),
// "no-ad-event-id" (the identifiers lack adEventID).

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace measuretest {

inline constexpr const char* kAnalyticsVariantVariable = "SONVALE_TEST_ANALYTICS_VARIANT";

struct LoggedEvent {
    std::string origin;
    std::string name;
    platform::Value::Dictionary parameters;
};

struct AnalyticsRecord {
    std::vector<LoggedEvent> events;
    std::vector<std::string> exposureCalls;  // "begin:<id>" / "end:<id>"
    std::vector<std::string> screenNames;
};

// What the framework answers as the screen shown now.
struct CurrentScreen {
    std::optional<std::string> name = "Player";
    std::optional<std::string> screenClass;
};

// The identifiers a test may change: the ad event ID and the app ID's origin.
struct ChangingIdentifiers {
    std::optional<std::string> adEventID = "event-42";
    std::optional<std::string> origin;
};

// A copy of what the provider received so far.
AnalyticsRecord analyticsRecord();
// Also puts the current screen back to "Player" without a class, and the changing identifiers
// back to their defaults.
void clearAnalyticsRecord();
void setCurrentScreen(CurrentScreen screen);
void setChangingIdentifiers(ChangingIdentifiers identifiers);

}  // namespace measuretest
