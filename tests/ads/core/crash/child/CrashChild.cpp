// A process that goes through the SDK's start-up over a given data root and bundle, then crashes
// or reports what it found:
//   ads_crash_child <data root> <bundle> <segv|exception|segv-disabled> [query id]...
// "segv-disabled" switches crash reporting off for the process once start-up is done, as a
// publisher does, through the SDK's public entry.
//   ads_crash_child <data root> <bundle> start <setting key> <marker>
// "start" prints "<key>=<value>" of the setting as start-up left it, then stores the marker under
// the key for the next start.
#include <csignal>
#include <cstdio>
#include <string>

#include "ads/core/app/GADApplication.h"
#include "ads/core/crash/GADActiveQueryIDManager.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/start/GADMobileAds.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLocations.h"
#include "platform/system/Exception.h"
#include "platform/ui/kit/UIApplication.h"

extern "C" [[gnu::noinline]] void sonvaleChildFaults() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

extern "C" [[gnu::noinline]] void sonvaleChildThrows() {
    throw platform::Exception("ChildFailure", "bad value 0x1f\tat\nforged\tkey");
}

namespace {

// The launch as the host application announces it; the crash reporter comes with the main-thread
// stage.
bool startUp() {
    GADApplication::load();
    platform::UIApplication::sharedApplication()->didFinishLaunching();
    auto application = GADApplication::sharedInstance();
    return platform::RunLoop::main().runUntil([&] { return application->mainThreadEarlyActivitiesCalled(); }, 20);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    platform::FileLocations::setDataRoot(argv[1]);
    platform::Bundle::setMainBundlePath(argv[2]);
    std::string mode = argv[3];

    if (mode == "start") {
        if (argc < 6 || !startUp()) return 4;
        const auto& settings = GADSettings::sharedInstance();
        std::printf("%s=%s\n", argv[4], settings->stringForKey(argv[4]).c_str());
        settings->addEntriesFromDictionary({{argv[4], platform::Value(std::string(argv[5]))}});
        settings->flush();
        return 0;
    }

    // The settings live in the data root, which the test that runs this child may share.
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"cr:should_init_handlers", platform::Value(true)}, {"cr:should_report", platform::Value(false)}});
    if (!startUp()) return 4;
    if (argc > 4) {
        auto manager = GADActiveQueryIDManager::sharedInstance();
        for (int i = 4; i < argc; ++i) manager->addQueryID(std::string(argv[i]));
        manager->waitForPendingChangesForTesting();
    }
    if (mode == "segv-disabled") GADMobileAds::sharedInstance().disableSDKCrashReporting();
    if (mode == "segv" || mode == "segv-disabled") sonvaleChildFaults();
    if (mode == "exception") sonvaleChildThrows();
    return 3;
}
