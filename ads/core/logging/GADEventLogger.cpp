/*
 * Carries bus notifications to a poster in batches while logging is on. An observer for a listed
 * name hops to lockQueue_, where handleNotification builds a record and either holds it with its
 * ad request or appends it to enqueuedEvents_. flushEventsQueue hands that array over, on a timer
 * tick or when an arrival finds it full. The private methods that touch the maps and the array
 * take no lock and rely on already running on lockQueue_. A random draw at creation decides
 * whether logging starts, and later settings updates can override it.
 */
#include "ads/core/logging/GADEventLogger.h"

#include <cmath>
#include <mutex>

#include "ads/core/app/GADApplication.h"
#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/dispatch/GADScheduler.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/settings/GADSettingsReaders.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/core/util/GADJSON.h"
#include "platform/util/Random.h"

namespace {

std::mutex gHooksLock;
GADEventLogger::PosterProvider gPosterProvider;
std::atomic<const GADEventLogger*> gSharedLogger{nullptr};

// Truncates, so 0.25 at a scale of 1000 gives 250 and 0.0005 gives 0. NaN counts as 0 and large
// values are clamped, since casting them directly would be undefined.
int32_t scaledProbability(double probability, double scale) {
    double scaled = std::trunc(probability * scale);
    if (std::isnan(scaled)) return 0;
    if (scaled >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (scaled <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += ",";
        out += part;
    }
    return out;
}

}  // namespace

void GADEventLogger::setPosterProvider(PosterProvider provider) {
    std::lock_guard<std::mutex> lock(gHooksLock);
    gPosterProvider = std::move(provider);
}

const std::shared_ptr<GADEventLogger>& GADEventLogger::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* instance = new std::shared_ptr<GADEventLogger>([] {
        std::shared_ptr<GADEventLogger> logger(new GADEventLogger());
        logger->setUp();
        // Published only after setUp: an error logged by code that setUp runs finds null and
        // returns, instead of re-entering this static initializer.
        gSharedLogger.store(logger.get());
        return logger;
    }());
    return *instance;
}

bool GADEventLogger::sharedInstanceEnabled() {
    const GADEventLogger* logger = gSharedLogger.load();
    return logger && logger->enabled();
}

GADEventLogger::GADEventLogger()
    : lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.event_logger", GADQueueAttribute::Serial,
                                        GADQualityOfService::Utility)) {}

// Separate from the constructor because weak_from_this() yields an empty pointer until a
// shared_ptr owns the object.
void GADEventLogger::setUp() {
    const std::shared_ptr<GADSettings>& settings = GADSettings::sharedInstance();
    // Read once, so a later settings update does not change how ad request events are treated.
    shouldBatchRequestEvents_ = settings->boolForKey("logger_batch_requests");
    std::weak_ptr<GADEventLogger> weakSelf = weak_from_this();
    observers_.addObserverForName(kGADSettingsUpdateDidNotification, GADObserverCollection::allObjects(), nullptr,
                                  [weakSelf](const GADNotification&) {
                                      if (auto self = weakSelf.lock()) self->updateLoggingState();
                                  });
    double probability = settings->doubleForKey("logger_reporting_probability");
    // With a probability of 0.25, a draw of 249 enables logging and 250 does not. Enabling is
    // queued, so enabled() may still be false when setUp returns.
    if (static_cast<int32_t>(platform::randomUniform(1000)) < scaledProbability(probability, 1000)) enableLogging();
}

// Reads the flag through the queue, so an enable or disable queued earlier has taken effect by
// then. Must not be called on lockQueue_ itself, where sync would wait for its own block.
bool GADEventLogger::synchronousEnabled() const {
    bool value = false;
    lockQueue_->sync([&] { value = enabled_.load(); });
    return value;
}

bool GADEventLogger::isNotificationLogged(const std::string& name) const {
    if (!enabled()) return false;
    for (const platform::Value& listed : GADSettings::sharedInstance()->arrayForKey("logger_whitelisted_events")) {
        if (const std::string* s = listed.asString(); s && *s == name) return true;
    }
    return false;
}

void GADEventLogger::updateLoggingState() {
    double probability = GADSettings::sharedInstance()->doubleForKey("logger_reporting_probability");
    // Only values outside 0 to 1 force a state: 2 enables and -1 disables, while 0.5, 0 or 1 keep
    // the present state.
    if (probability > 1) {
        enableLogging();
    } else if (probability < 0) {
        disableLogging();
    }
    std::weak_ptr<GADEventLogger> weakSelf = weak_from_this();
    // The queue is serial, so this runs after the block queued by an enable or disable above and
    // sees the new state.
    lockQueue_->async([weakSelf] {
        if (auto self = weakSelf.lock()) self->updateEventObservers();
    });
}

void GADEventLogger::enableLogging() {
    std::weak_ptr<GADEventLogger> weakSelf = weak_from_this();
    lockQueue_->async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        // Set first, because updateEventObservers returns at once while logging is off. The ready
        // signal comes last, when the observers are in place.
        self->enabled_.store(true);
        self->updateEventObservers();
        GADMobileAds::sharedInstance().setEventLoggerReady();
        platform::DispatchQueue::main()->async([weakSelf] {
            if (auto s = weakSelf.lock()) s->startScheduler();
        });
    });
}

void GADEventLogger::disableLogging() {
    std::weak_ptr<GADEventLogger> weakSelf = weak_from_this();
    lockQueue_->async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->enabled_.store(false);
        self->eventObserversMap_.clear();
        // Batches still held for open requests are discarded here; records already in
        // enqueuedEvents_ are left alone.
        self->requestEventsMap_.clear();
        platform::DispatchQueue::main()->async([weakSelf] {
            auto s = weakSelf.lock();
            if (s && s->scheduler_) s->scheduler_->stop();
        });
    });
}

void GADEventLogger::startScheduler() {
    // An existing scheduler is reused when logging is enabled again, so the flush interval is the
    // one read when it was first made.
    if (!scheduler_) {
        std::weak_ptr<GADEventLogger> weakSelf = weak_from_this();
        scheduler_ = GADScheduler::make(GADSettings::sharedInstance()->doubleForKey("logger_flush_events_interval"),
                                        lockQueue_, [weakSelf] {
                                            auto self = weakSelf.lock();
                                            if (!self) return;
                                            self->expireHeldRequests();
                                            self->flushEventsQueue();
                                        });
    }
    scheduler_->start();
}

// Builds a new map from the current list and swaps it in. Names already observed keep their
// collection, so they are not registered anew; names no longer listed are left behind with the old
// map. A name listed twice still ends up with one entry.
void GADEventLogger::updateEventObservers() {
    if (!enabled()) return;
    std::map<std::string, std::shared_ptr<GADObserverCollection>> updated;
    std::weak_ptr<GADEventLogger> weakSelf = weak_from_this();
    for (const platform::Value& listed : GADSettings::sharedInstance()->arrayForKey("logger_whitelisted_events")) {
        const std::string* name = listed.asString();
        if (!name) continue;
        auto existing = eventObserversMap_.find(*name);
        if (existing != eventObserversMap_.end()) {
            updated[*name] = existing->second;
            continue;
        }
        auto collection = std::make_shared<GADObserverCollection>();
        collection->addObserverForName(
            *name, GADObserverCollection::allObjects(), nullptr, [weakSelf](const GADNotification& n) {
                auto self = weakSelf.lock();
                if (!self) return;
                // Done on the posting thread. The context, name and info are captured by value
                // because the notification is only a reference that need not outlive this call.
                std::shared_ptr<GADEventContext> context = GADEventContextForObject(n.object);
                self->lockQueue_->async([weakSelf, name = n.name, context, info = n.userInfo] {
                    if (auto s = weakSelf.lock()) s->handleNotification(name, context, info);
                });
            });
        updated[*name] = std::move(collection);
    }
    eventObserversMap_ = std::move(updated);
}

platform::Value::Dictionary GADEventLogger::eventLogContextDictionary(const std::shared_ptr<GADEventContext>& context) {
    platform::Value::Dictionary out;
    if (!context) return out;
    out["id"] = platform::Value(context->identifier());
    if (context->parent()) out["parent_id"] = platform::Value(context->parent()->identifier());
    out["info"] = platform::Value(context->userInfo());
    if (context->componentName()) out["component"] = platform::Value(*context->componentName());
    out["component_path"] = platform::Value(joined(context->componentPath()));
    return GADJSONSafeDictionary(out);
}

void GADEventLogger::handleNotification(const std::string& name, const std::shared_ptr<GADEventContext>& context,
                                        const platform::Value::Dictionary& userInfo) {
    // Comes before the new record is stored, so a request whose batch has aged out starts a fresh
    // one instead of joining the old.
    expireHeldRequests();
    platform::Value::Dictionary record;
    record["name"] = platform::Value(name);
    record["info"] = platform::Value(GADJSONSafeDictionary(userInfo));
    record["context"] = platform::Value(eventLogContextDictionary(context));
    if (shouldBatchRequestEvents_ && context && context->componentName() == std::optional<std::string>("ad_request")) {
        addEventToRequestMap(std::move(record));
        return;
    }
    addEventsToQueue(platform::Value::Array{platform::Value(std::move(record))});
}

void GADEventLogger::addEventToRequestMap(platform::Value::Dictionary record) {
    auto context = record.find("context");
    const platform::Value* id = context != record.end() ? context->second.find("id") : nullptr;
    // Without a non-empty string id the record cannot be matched to a request, so it is neither
    // held nor queued.
    if (!id || !id->isString() || id->asString()->empty()) return;
    // Copied because id points into the record, which is moved away below; the name is compared
    // before that move for the same reason.
    std::string identifier = *id->asString();
    bool closes = record["name"] == platform::Value(kGADServerRequestLoadDidNotification);
    HeldRequest& held = requestEventsMap_[identifier];
    // Set only for the first record of a batch. Later records do not renew it, so the age counts
    // from the first arrival.
    if (held.records.empty()) held.firstSeen = GADSecondsSinceBoot();
    held.records.emplace_back(std::move(record));
    if (closes) {
        // Moved out before the erase, which destroys the entry that held refers to.
        platform::Value::Array batch = std::move(held.records);
        requestEventsMap_.erase(identifier);
        addEventsToQueue(std::move(batch));
    }
}

void GADEventLogger::expireHeldRequests() {
    double maximumAge = GADSettings::sharedInstance()->doubleForKey("logger_flush_events_interval");
    double now = GADSecondsSinceBoot();
    for (auto it = requestEventsMap_.begin(); it != requestEventsMap_.end();) {
        // With an interval of 30, a batch first seen at 100 is kept at 129 and discarded at 130.
        if (now - it->second.firstSeen >= maximumAge) {
            it = requestEventsMap_.erase(it);
        } else {
            ++it;
        }
    }
}

void GADEventLogger::addEventsToQueue(platform::Value::Array records) {
    int64_t maximum = GADSettings::sharedInstance()->integerForKey("logger_max_event_count");
    // Tested once per call, before appending, so a batch goes in whole: with a maximum of 100 and
    // 99 queued, five records make 104. A negative maximum turns into a huge unsigned number and
    // so sets no limit.
    if (static_cast<uint64_t>(enqueuedEvents_.size()) >= static_cast<uint64_t>(maximum)) {
        if (!flushEventsQueue()) {
            // The flag is not reset, so later drops add no further marker. The marker itself is
            // appended although the array is full.
            if (!didDropEvents_.exchange(true)) {
                platform::Value::Dictionary marker;
                marker["name"] = platform::Value(kGADDroppedEventsName);
                marker["context"] = platform::Value(eventLogContextDictionary(GADEventContext::rootContext()));
                enqueuedEvents_.emplace_back(std::move(marker));
            }
            return;
        }
    }
    for (platform::Value& record : records) enqueuedEvents_.push_back(std::move(record));
}

// True means the array is now empty; false means its records were left in place for a later
// attempt. Forced flushes pass the same checks as timed ones.
bool GADEventLogger::flushEventsQueue() {
    if (enqueuedEvents_.empty()) return true;
    if (!GADApplication::sharedInstance()->publisherInitiatedEarlyActivitiesCalled()) return false;
    std::shared_ptr<GADEventLogPosting> poster;
    {
        std::lock_guard<std::mutex> lock(gHooksLock);
        if (gPosterProvider) poster = gPosterProvider();
    }
    if (!poster) return false;
    double minimum = GADSettings::sharedInstance()->doubleForKey("logger_minimum_flush_interval");
    double now = GADSecondsSinceBoot();
    // A timestamp of 0 means no flush yet, so the first is not held back. With a minimum of 10 and
    // a flush at 100, an attempt at 109 is refused and one at 110 goes ahead.
    if (flushBufferTimestamp_ > 0 && now - flushBufferTimestamp_ < minimum) return false;
    // Stamped only after the refusals above, so a failed attempt does not delay the next.
    flushBufferTimestamp_ = now;
    platform::Value::Dictionary payload;
    payload["events_array"] = platform::Value(std::move(enqueuedEvents_));
    payload["shared_data"] = platform::Value(GADForwardedDefaultsForLogging());
    // A moved-from array has no guaranteed content, so it is replaced with an empty one.
    enqueuedEvents_ = platform::Value::Array{};
    poster->postEventLogs(payload);
    return true;
}

void GADEventLogger::drainForTesting() const { lockQueue_->sync([] {}); }

size_t GADEventLogger::queuedEventCountForTesting() const {
    size_t count = 0;
    // Counted on the queue, so work queued before the call is included.
    lockQueue_->sync([&] { count = enqueuedEvents_.size(); });
    return count;
}

size_t GADEventLogger::heldRequestCountForTesting() const {
    size_t count = 0;
    lockQueue_->sync([&] { count = requestEventsMap_.size(); });
    return count;
}
