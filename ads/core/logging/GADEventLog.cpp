/*
 * Turns error, general and public-API reports into notifications posted from the global queue.
 * Error and general events share one path, which checks the enabled state on the caller's thread
 * and again, with the allow-list, inside the queued block. API calls are thinned out by a random
 * draw before anything is queued.
 */
#include "ads/core/logging/GADEventLog.h"

#include <climits>
#include <cmath>
#include <mutex>

#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADJSON.h"
#include "platform/core/DispatchQueue.h"
#include "platform/util/Random.h"

namespace {

std::mutex gObserverLock;
std::function<void(const std::string&)> gErrorObserver;

void postGatedEvent(const char* name, std::shared_ptr<GADEventContext> context, platform::Value::Dictionary info) {
    // The block keeps the bare name pointer and runs later, so callers must pass text with static
    // lifetime, as the notification constants have.
    platform::DispatchQueue::global()->async([name, context = std::move(context), info = std::move(info)] {
        std::shared_ptr<GADEventLogger> logger = GADEventLogger::sharedInstance();
        // Checked again here because logging may have been switched off while the block waited.
        if (!logger->enabled() || !logger->isNotificationLogged(name)) return;
        std::shared_ptr<GADEventContext> object = context ? context : GADEventContext::rootContext();
        GADPostNotification(name, object, &info);
    });
}

}  // namespace

void GADSetErrorEventObserverForTesting(std::function<void(const std::string&)> observer) {
    std::lock_guard<std::mutex> lock(gObserverLock);
    gErrorObserver = std::move(observer);
}

void GADLogErrorEvent(std::shared_ptr<GADEventContext> context, std::string message) {
    {
        // The lock is held during the call, so an observer must not log an error or replace
        // itself.
        std::lock_guard<std::mutex> lock(gObserverLock);
        if (gErrorObserver) gErrorObserver(message);
    }
    // Checked before anything is built or queued: with logging off, the usual case, an error leaves
    // nothing behind, however many are logged.
    if (!GADEventLogger::sharedInstanceEnabled()) return;
    platform::Value::Dictionary info;
    info["error"] = GADJSONSafeError(GADInternalErrorWithCode(GADInternalErrorGeneral, std::move(message)));
    postGatedEvent(kGADErrorEventNotification, std::move(context), std::move(info));
}

void GADLogGeneralEvent(std::shared_ptr<GADEventContext> context, std::string message) {
    if (!GADEventLogger::sharedInstanceEnabled()) return;
    platform::Value::Dictionary info;
    info["description"] = platform::Value(std::move(message));
    postGatedEvent(kGADGeneralEventNotification, std::move(context), std::move(info));
}

void GADLogPublicAPICall(const std::string& description, std::shared_ptr<GADEventContext> context) {
    // Unlike the two functions above, this creates the shared logger if there is none yet.
    if (!GADEventLogger::sharedInstance()->enabled()) return;
    double ratio = GADSettings::sharedInstance()->doubleForKey("api_logging_ratio");
    double scaled = std::trunc(ratio * 1000000.0);
    // Clamped first, because converting NaN or an out-of-range double to an integer is undefined.
    // A ratio of 0.25 gives a threshold of 250000: a draw of 249999 is logged, 250000 is not.
    int32_t threshold = std::isnan(scaled) ? 0
                        : scaled >= static_cast<double>(INT32_MAX) ? INT32_MAX
                        : scaled <= static_cast<double>(INT32_MIN) ? INT32_MIN
                                                                    : static_cast<int32_t>(scaled);
    int32_t draw = static_cast<int32_t>(platform::randomUniform(1000000));
    if (draw >= threshold) return;
    platform::Value::Dictionary info;
    info["description"] = platform::Value(description);
    platform::DispatchQueue::global()->async([context = std::move(context), info = std::move(info)] {
        std::shared_ptr<GADEventContext> object = context ? context : GADEventContext::rootContext();
        GADPostNotification(kGADPublicAPICallNotification, object, &info);
    });
}
