/*
 * Works out how the running program was installed, first from environment variables and, failing
 * those, from the path of its executable. An answer set by a test comes before both, and the first
 * match in the fixed order wins. That test answer is shared by all threads, so it is touched only
 * under answerLock.
 */
#include "platform/system/AppDistributor.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace platform {

namespace {

std::mutex& answerLock() {
    static auto* lock = new std::mutex();
    return *lock;
}

// An empty outer optional means no test answer is set.
std::optional<std::optional<AppDistributor>>& answerForTesting() {
    static auto* answer = new std::optional<std::optional<AppDistributor>>();
    return *answer;
}

bool environmentHas(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

std::optional<AppDistributor> AppDistributorQuery::current() {
    {
        std::lock_guard<std::mutex> guard(answerLock());
        if (answerForTesting()) return *answerForTesting();
    }
    if (environmentHas("FLATPAK_ID")) return AppDistributor{AppDistributorKind::Marketplace, "flatpak"};
    if (environmentHas("SNAP_NAME")) return AppDistributor{AppDistributorKind::Marketplace, "snap"};
    if (environmentHas("APPIMAGE")) return AppDistributor{AppDistributorKind::Web, {}};
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    // rfind from position 0 tests a prefix: "/usr/bin/app" matches, "/home/usr/app" does not.
    if (executable.string().rfind("/usr/", 0) == 0) return AppDistributor{AppDistributorKind::AppStore, {}};
    return AppDistributor{AppDistributorKind::Other, {}};
}

void AppDistributorQuery::setAnswerForTesting(std::optional<AppDistributor> answer) {
    std::lock_guard<std::mutex> guard(answerLock());
    answerForTesting().emplace(std::move(answer));
}

void AppDistributorQuery::resetForTesting() {
    std::lock_guard<std::mutex> guard(answerLock());
    answerForTesting().reset();
}

}  // namespace platform
