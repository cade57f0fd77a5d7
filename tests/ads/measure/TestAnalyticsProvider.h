#pragma once
// An analytics framework of the tests' own, registered under the framework's class names before
// main() unless the environment holds kNoAnalyticsVariable. It records every message it gets.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace measuretest {

inline constexpr const char* kNoAnalyticsVariable = "SONVALE_TEST_NO_ANALYTICS";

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

// A copy of what the provider received so far.
AnalyticsRecord analyticsRecord();
void clearAnalyticsRecord();

}  // namespace measuretest
