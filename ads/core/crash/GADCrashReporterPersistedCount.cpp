/*
 * Serves a crash count from one process-wide atomic that is filled from a file on first use. The
 * value kGADCrashCountUnset decides whether a read goes to the file; storing a count changes
 * memory only, and forgetting it puts the unset value back.
 */
#include "ads/core/crash/GADCrashReporterPersistedCount.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "ads/core/storage/GADSDKSupportDirectory.h"

namespace {
std::atomic<uint32_t> gCount{kGADCrashCountUnset};
}  // namespace

std::optional<std::string> GADCrashReporterCountFilePath() {
    std::optional<std::string> directory = GADSDKCacheDirectoryURL("crash_reporting");
    if (!directory) return std::nullopt;
    return (std::filesystem::path(*directory) / "crash_count.dat").string();
}

uint32_t GADCrashReporterLoadCount(const char* path) {
    if (gCount.load() == kGADCrashCountUnset && path != nullptr) {
        uint32_t loaded = kGADCrashCountUnset;
        int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            loaded = 0;
        } else {
            uint32_t value = 0;
            if (::read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value)) loaded = value;
            ::close(fd);
        }
        // The exchange succeeds only while the count is still unset, so a count stored by another
        // thread during the file read wins over the value read here.
        uint32_t expected = kGADCrashCountUnset;
        gCount.compare_exchange_strong(expected, loaded);
    }
    return gCount.load();
}

void GADCrashReporterStoreCount(uint32_t count) { gCount.store(count); }

int32_t GADCrashReporterPersistedCount() {
    // Without a cache directory there is no path to load from, so the count stays unset and the
    // cast below turns 0xFFFFFFFF into -1.
    if (gCount.load() == kGADCrashCountUnset) {
        if (std::optional<std::string> path = GADCrashReporterCountFilePath()) GADCrashReporterLoadCount(path->c_str());
    }
    return static_cast<int32_t>(gCount.load());
}

void GADCrashReporterForgetCountForTesting() { gCount.store(kGADCrashCountUnset); }
