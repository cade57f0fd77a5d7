/*
 * Keeps one process-wide handler behind a mutex and passes reports of blocked open actions to it,
 * dropping them while none is set.
 */
#include "ads/render/click/GADBlockedOpenActionSink.h"

#include <mutex>

namespace {

std::mutex& handlerLock() {
    static std::mutex lock;
    return lock;
}

GADBlockedOpenActionHandler& installedHandler() {
    static GADBlockedOpenActionHandler handler;
    return handler;
}

}  // namespace

void GADSetBlockedOpenActionHandler(GADBlockedOpenActionHandler handler) {
    std::lock_guard<std::mutex> guard(handlerLock());
    installedHandler() = std::move(handler);
}

void GADNotifyBlockedOpenAction(const platform::Value::Dictionary& parameters) {
    GADBlockedOpenActionHandler handler;
    {
        std::lock_guard<std::mutex> guard(handlerLock());
        // Copied under the lock and called after its release, so a handler may itself install
        // another without deadlocking.
        handler = installedHandler();
    }
    if (handler) handler(parameters);
}
