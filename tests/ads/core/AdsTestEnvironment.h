#pragma once
// Every test of the program runs against a fresh data root and a bundle of its own whose
// Info.plist points the ad hosts at test names, installed before any SDK singleton exists.

#include <chrono>
#include <functional>
#include <string>

#include "platform/foundation/Value.h"

namespace adstest {

// When set, the program's data root and bundle live in this folder, which is kept at exit: the
// children of a test that spans processes share it (see runTestInFreshProcess).
inline constexpr const char* kSharedRootVariable = "SONVALE_ADS_TEST_SHARED_ROOT";

// Far above a child's normal run, even on a loaded machine, and below the harness's own limit.
inline constexpr std::chrono::seconds kFreshProcessLimit{150};

// The Info.plist host values of the test bundle, by key ("AdServerHost", ...).
const platform::Value::Dictionary& hostValues();
const std::string& dataRoot();

// Pumps the main run loop until the condition holds (bounded in real time). What is awaited is
// mostly other processes' work (a web page's load, the devserver's answer), which takes several
// times its usual few seconds on a loaded machine (a fresh process's first SDK Core page took
// over 30 s beside a full parallel test run): the default bound is far above that.
bool waitUntil(const std::function<bool()>& condition, double seconds = 60);

// Runs one test of this program (`test`, a gtest filter) in a fresh process whose environment
// holds `variable`=`value`, for what happens once per process. True when the test ran and
// passed (not skipped); `output` receives everything the process printed. A process still running
// after `limit` is killed, with whatever it started, and counts as failed.
bool runTestInFreshProcess(const std::string& test, const std::string& variable, const std::string& value,
                           std::string& output, std::chrono::seconds limit = kFreshProcessLimit);

}  // namespace adstest
