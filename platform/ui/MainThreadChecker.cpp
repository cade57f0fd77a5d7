/*
 * Counts nested entry points per thread and logs a fault when the outermost one is entered off the
 * main thread while checking is on.
 */
#include "platform/ui/MainThreadChecker.h"

#include <atomic>
#include <string>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Log.h"

namespace platform {

namespace {

#ifdef NDEBUG
constexpr bool kOnByDefault = false;
#else
constexpr bool kOnByDefault = true;
#endif

std::atomic<bool> enabled{kOnByDefault};
thread_local int depth = 0;

}  // namespace

bool MainThreadChecker::isEnabled() { return enabled.load(); }

void MainThreadChecker::setEnabled(bool on) { enabled = on; }

MainThreadChecker::Entry::Entry(const char* className, const char* call) {
    // The increment stands first so that it happens on every path, even with checking off; the
    // destructor always decrements.
    if (depth++ > 0 || !enabled.load() || DispatchQueue::isMainThread()) return;
    static const Logger* logger = new Logger("platform", "MainThreadChecker");
    logger->fault(std::string(kReportPrefix) + className + "." + call);
}

MainThreadChecker::Entry::~Entry() { --depth; }

}  // namespace platform
