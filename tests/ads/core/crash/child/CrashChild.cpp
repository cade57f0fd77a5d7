// A process that starts the SDK's crash reporter over a given data root and bundle, then crashes:
//   ads_crash_child <data root> <bundle> <segv|exception> [query id]...
#include <csignal>
#include <string>

#include "ads/core/crash/GADActiveQueryIDManager.h"
#include "ads/core/crash/GADCrashReporter.h"
#include "ads/core/settings/GADSettings.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLocations.h"
#include "platform/system/Exception.h"

extern "C" [[gnu::noinline]] void sonvaleChildFaults() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

extern "C" [[gnu::noinline]] void sonvaleChildThrows() {
    throw platform::Exception("ChildFailure", "bad value 0x1f\tat\nforged\tkey");
}

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    platform::FileLocations::setDataRoot(argv[1]);
    platform::Bundle::setMainBundlePath(argv[2]);
    // The settings live in the data root, shared with the test that runs this child.
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"cr:should_init_handlers", platform::Value(true)}, {"cr:should_report", platform::Value(false)}});
    GADCrashReporter::sharedInstance()->storeEnvironmentInfo();
    if (argc > 4) {
        auto manager = GADActiveQueryIDManager::sharedInstance();
        for (int i = 4; i < argc; ++i) manager->addQueryID(std::string(argv[i]));
        manager->waitForPendingChangesForTesting();
    }
    std::string mode = argv[3];
    if (mode == "segv") sonvaleChildFaults();
    if (mode == "exception") sonvaleChildThrows();
    return 3;
}
