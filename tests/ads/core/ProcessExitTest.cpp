// Worker threads go on while the process exits: the shared objects they reach stay usable to the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "ads/core/crash/GADCrashReporter.h"
#include "ads/core/net/GADURLSession.h"
#include "ads/core/network/GADNetwork.h"
#include "ads/core/network/GADNetworkPath.h"
#include "ads/request/load/GADNetworkServerTransactionSource.h"
#include "ads/request/load/GADRequestConfiguration.h"

namespace {

void useTheSharedObjects() {
    (void)GADNetwork::sharedInstance()->userAgentString();
    platform::Value::Dictionary signals;
    GADNetworkPath::sharedInstance()->addSignalEntriesToMutableDictionary(signals);
    (void)GADRequestConfiguration::sharedInstance()->publisherPrivacyPersonalizationState();
    (void)GADCrashReporter::sharedInstance()->symbolTableFileURL();
    (void)GADNetworkServerTransactionSource::sharedURLSession()->taskMonitor();
}

// A worker thread that uses them as the process exits.
void useTheSharedObjectsOnAWorkerThread() { std::thread(useTheSharedObjects).join(); }

}  // namespace

TEST(ProcessExit, TheSharedObjectsStayUsableWhileTheProcessExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Registered before the objects are made, this runs after whatever they tear down at exit.
            std::atexit(useTheSharedObjectsOnAWorkerThread);
            useTheSharedObjects();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
