/*
 * Gathers request and click statistics from notifications and adds them to signals under
 * "quality_signals" and "app". Observers check the sender, then pass the work to one serial queue
 * that guards the state; a signal syncs onto the same queue to read it. Reading is not passive: it
 * advances the counters, may start the session clock and hands over finished clicks. A quality
 * session is timed by stored wall time or by time since boot, as a setting decides, and ends after
 * long inactivity. A click opens when the ad is clicked and closes when the user comes back.
 */
#include "ads/request/signals/GADRequestStatisticsSignals.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/app/GADApplicationStateEvents.h"
#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/core/Clock.h"

using platform::Value;

namespace {

constexpr const char* kServerRequestLoadDid = "com.zivire.server-request.load.did";
constexpr const char* kServerRequestNetworkRequestWill = "com.zivire.server-request.network.request.will";
constexpr const char* kServerRequestClassName = "GADServerRequest";
// Seconds between 1970 and the stored times' reference date, 1 January 2001.
constexpr double kReferenceDateOffset = 978307200;

// The stored times count from 2001, so a clock reading of 978307300 becomes 100.
double wallTimeSinceReferenceDate() { return platform::Clock::current().now() - kReferenceDateOffset; }

// Asks the statistics when its entries are added, not when it is created, so the counters advance
// at that moment. The shared pointer keeps the statistics alive as long as the signal.
class StatisticsSignal : public GADSignal {
public:
    explicit StatisticsSignal(std::shared_ptr<GADRequestStatisticsSignals> statistics)
        : statistics_(std::move(statistics)) {}
    void addSignalEntriesToMutableDictionary(Value::Dictionary& dictionary) const override {
        statistics_->addSignalEntriesToMutableDictionary(dictionary);
    }

private:
    std::shared_ptr<GADRequestStatisticsSignals> statistics_;
};

// Null for a null object as well as for one that is no context source, so callers need a single
// check.
std::shared_ptr<GADEventContext> contextOf(const std::shared_ptr<platform::Object>& object) {
    auto source = std::dynamic_pointer_cast<GADEventContextSource>(object);
    return source ? source->context() : nullptr;
}

// An empty text stands for a missing context, a missing key and a value that is not a string
// alike.
std::string userInfoString(const std::shared_ptr<GADEventContext>& context, const char* key) {
    if (!context) return {};
    auto info = context->userInfo();
    auto found = info.find(key);
    return found != info.end() && found->second.isString() ? *found->second.asString() : std::string();
}

}  // namespace

const std::shared_ptr<GADRequestStatisticsSignals>& GADRequestStatisticsSignals::sharedInstance() {
    static const auto* instance =
        new std::shared_ptr<GADRequestStatisticsSignals>(make(GADSQLStorage::sharedInstance()));
    return *instance;
}

// Observers are added here and not in the constructor, because weak_from_this gives an empty
// pointer until a shared pointer owns the object.
std::shared_ptr<GADRequestStatisticsSignals> GADRequestStatisticsSignals::make(std::shared_ptr<GADSQLStorage> storage) {
    std::shared_ptr<GADRequestStatisticsSignals> statistics(new GADRequestStatisticsSignals(std::move(storage)));
    std::weak_ptr<GADRequestStatisticsSignals> weakStatistics = statistics;
    // Queued before any observer exists, so on the serial queue this session check runs ahead of
    // every handler.
    statistics->lockQueue_->async([weakStatistics] {
        if (auto strong = weakStatistics.lock()) strong->resetQualitySessionIfNeededWithDeviceRebooted(true);
    });
    statistics->observe();
    return statistics;
}

GADRequestStatisticsSignals::GADRequestStatisticsSignals(std::shared_ptr<GADSQLStorage> storage)
    : storage_(std::move(storage)),
      lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.ad-request-metrics", GADQueueAttribute::Serial,
                                        GADQualityOfService::Default)) {
    qualitySessionPersistsAcrossAppSessions_ = GADSettings::sharedInstance()->boolForKey("persist_session_app_closure");
    // Restores the count that recordEngagement saved. The check queued by make then clears it when
    // sessions don't persist or the stored session has run out.
    priorRequestsInSession_ = storage_->integerForKey(kGADPriorRequestCountInSessionKey);
}

bool GADRequestStatisticsSignals::getSignalUpdateQueue(std::shared_ptr<platform::DispatchQueue>& queue,
                                                       GADSignalCreationBlock& signalCreationBlock) {
    queue = platform::DispatchQueue::global(platform::QoS::Default);
    // Weak, so a block that is kept somewhere doesn't keep the statistics alive; once they are
    // gone it yields no signal.
    std::weak_ptr<GADRequestStatisticsSignals> weakSelf = weak_from_this();
    signalCreationBlock = [weakSelf]() -> std::shared_ptr<const GADSignal> {
        auto strong = weakSelf.lock();
        if (!strong) return nullptr;
        return std::make_shared<StatisticsSignal>(std::move(strong));
    };
    return true;
}

// fetch_add returns the value before the increment, so two callers never get the same number,
// whether on the lock queue or off it.
int64_t GADRequestStatisticsSignals::nextSequenceNumber() { return sequenceNumber_.fetch_add(1); }

Value::Dictionary GADRequestStatisticsSignals::statisticsForAdUnitID(const std::string& adUnitID) const {
    Value::Dictionary record;
    // Copies the record, so later updates don't alter what the caller holds. A handler must not
    // call this: it would wait for the queue it is running on.
    lockQueue_->sync([&] {
        auto found = adUnitIDToStatistics_.find(adUnitID);
        if (found != adUnitIDToStatistics_.end() && found->second.isDictionary()) record = *found->second.asDictionary();
    });
    return record;
}

// Subscribes a handler that runs on the lock queue and may therefore use the state directly.
// fromServerRequest takes precedence over fromAdContent; with neither set, any sender passes. The
// capture is weak because this object holds the observers, and a strong one would keep it alive
// forever.
void GADRequestStatisticsSignals::addSynchronizedObserver(
    const std::string& name, bool fromServerRequest, bool fromAdContent,
    std::function<void(GADRequestStatisticsSignals&, const GADNotification&)> handler) {
    std::weak_ptr<GADRequestStatisticsSignals> weakSelf = weak_from_this();
    observers_.addObserverForName(
        name, GADObserverCollection::allObjects(), nullptr,
        [weakSelf, name, fromServerRequest, fromAdContent, handler = std::move(handler)](const GADNotification& note) {
            auto strong = weakSelf.lock();
            if (!strong) return;
            const bool expected = fromServerRequest   ? note.object && note.object->className() == kServerRequestClassName
                                  : fromAdContent     ? std::dynamic_pointer_cast<GADAdContent>(note.object) != nullptr
                                                      : true;
            if (!expected) {
                GADLogErrorEventWithFormat(
                    GADEventContext::rootContext(),
                    "Notification posted by unexpected object.\nExpected class: %@\nActual object: %@\nNotification "
                    "name: %@\nUser info: %@",
                    std::string(fromServerRequest ? kServerRequestClassName : "GADAdContent"),
                    std::string(note.object ? note.object->className() : "(null)"), note.name,
                    Value(note.userInfo).description());
                return;
            }
            // The strong pointer and the copied note keep the statistics and the sender alive
            // until the queued handler has run.
            strong->lockQueue_->async([strong, handler, note] { handler(*strong, note); });
        });
}

void GADRequestStatisticsSignals::observe() {
    // Requests.
    addSynchronizedObserver(kServerRequestLoadDid, true, false, [](GADRequestStatisticsSignals& self, const GADNotification& note) {
        // A load that brought no ads leaves "dload" untouched.
        auto ads = note.userInfo.find("ads");
        if (ads == note.userInfo.end() || !ads->second.isArray() || ads->second.asArray()->empty()) return;
        self.handleRequestLoaded(note);
    });
    addSynchronizedObserver(kServerRequestNetworkRequestWill, true, false, [](GADRequestStatisticsSignals&, const GADNotification& note) {
        // Stamps the sending time into the request's own context, where handleRequestLoaded finds
        // it.
        if (auto context = contextOf(note.object)) context->setUserInfoObject(Value(GADMillisecondsSinceBoot()), "treq");
    });
    // The application's life.
    addSynchronizedObserver(kGADAppForegroundWillNotification, false, false, [](GADRequestStatisticsSignals& self, const GADNotification&) {
        self.resetQualitySessionIfNeededWithDeviceRebooted(false);
    });
    // If both events arrive for one departure, the second merely stores a slightly later time.
    for (const char* name : {"UIApplicationWillResignActiveNotification", "UISceneWillDeactivateNotification"}) {
        addSynchronizedObserver(name, false, false,
                                [](GADRequestStatisticsSignals& self, const GADNotification&) { self.recordEngagement(); });
    }
    // Ads.
    addSynchronizedObserver(kGADAdClickDidNotification, false, true, [](GADRequestStatisticsSignals& self, const GADNotification& note) {
        self.recordClickForAd(std::dynamic_pointer_cast<GADAdContent>(note.object));
    });
    addSynchronizedObserver(kGADApplicationLeaveWillNotification, false, true,
                            [](GADRequestStatisticsSignals& self, const GADNotification& note) {
                                // Held weakly, so noting the ad doesn't prolong its life.
                                self.appExitingAd_ = std::dynamic_pointer_cast<GADAdContent>(note.object);
                            });
    addSynchronizedObserver(kGADAppBackgroundDidNotification, false, false, [](GADRequestStatisticsSignals& self, const GADNotification&) {
        // When no leave was reported, the ad clicked last is taken as the cause of the move to the
        // background. An ad already noted keeps its place.
        if (!self.appExitingAd_.lock()) self.appExitingAd_ = self.lastClickedAd_;
    });
    addSynchronizedObserver(kGADAppForegroundWillNotification, false, false, [](GADRequestStatisticsSignals& self, const GADNotification&) {
        self.endClickEventForAd(self.appExitingAd_.lock());
        // Cleared even when no click was closed, so the next trip to the background isn't credited
        // to this ad.
        self.appExitingAd_.reset();
    });
    // Any sender is accepted here, so one that is no ad is skipped by the cast without logging an
    // error.
    addSynchronizedObserver(kGADIntermissionEndDidNotification, false, false, [](GADRequestStatisticsSignals& self, const GADNotification& note) {
        if (auto ad = std::dynamic_pointer_cast<GADAdContent>(note.object)) self.endClickEventForAd(ad);
    });
}

// Finds or creates the record of an ad unit; null for an empty identifier or when the cache is
// full. With a limit of 2 and two units stored, a third gets null while the first two are still
// updated. The pointer leads into the map, so use it at once and only on the lock queue.
Value::Dictionary* GADRequestStatisticsSignals::addAdUnitToStatistics(const std::string& adUnitID) {
    if (adUnitID.empty()) return nullptr;
    auto found = adUnitIDToStatistics_.find(adUnitID);
    if (found != adUnitIDToStatistics_.end()) return found->second.asDictionary();
    const int64_t limit = GADSettings::sharedInstance()->integerForKey("max_ad_unit_stats");
    if (static_cast<int64_t>(adUnitIDToStatistics_.size()) >= limit) {
        GADLogErrorEvent(GADEventContext::rootContext(), "Max cache size for ad unit stats has been reached.");
        return nullptr;
    }
    return adUnitIDToStatistics_.emplace(adUnitID, Value(Value::Dictionary())).first->second.asDictionary();
}

// Records how long the latest load took, replacing the unit's earlier value: "treq" 5000 and a
// load handled at 5320 give a "dload" of 320. Without a numeric "treq" nothing is recorded and no
// record is created.
void GADRequestStatisticsSignals::handleRequestLoaded(const GADNotification& notification) {
    auto context = contextOf(notification.object);
    if (!context) return;
    const auto info = context->userInfo();
    auto requested = info.find("treq");
    if (requested == info.end() || !requested->second.isNumber()) return;
    auto* record = addAdUnitToStatistics(userInfoString(context, "ad_unit"));
    if (!record) return;
    (*record)["dload"] = Value(GADMillisecondsSinceBoot() - requested->second.integerValue());
}

void GADRequestStatisticsSignals::recordClickForAd(const std::shared_ptr<GADAdContent>& ad) {
    if (!ad) return;
    auto* record = addAdUnitToStatistics(userInfoString(ad->context(), "ad_unit"));
    // Without a record the click isn't followed at all: no "topen" is stamped, so this click
    // yields no event later.
    if (!record) return;
    // The first click finds no count and stores 1.
    auto count = record->find("pcc");
    (*record)["pcc"] = Value((count != record->end() ? count->second.integerValue() : 0) + 1);
    lastClickedAd_ = ad;
    if (auto context = ad->context()) context->setUserInfoObject(Value(GADMillisecondsSinceBoot()), "topen");
}

// Turns an opened click into a record with its opening time, closing time and sequence number,
// which the next signal picks up. Ads that were never clicked have no "topen" and are passed over
// silently, so callers may hand in any ad or null.
void GADRequestStatisticsSignals::endClickEventForAd(const std::shared_ptr<GADAdContent>& ad) {
    if (!ad || !ad->context()) return;
    const auto info = ad->context()->userInfo();
    auto opened = info.find("topen");
    if (opened == info.end() || !opened->second.isNumber() || opened->second.integerValue() < 1) return;
    const std::string sequenceNumber = userInfoString(ad->context(), "seq_num");
    if (sequenceNumber.empty()) {
        GADLogErrorEvent(GADEventContext::rootContext(), "Missing a sequence number for an ad click");
        return;
    }
    addClickDataToArray({{"topen", opened->second},
                         {"tclose", Value(GADMillisecondsSinceBoot())},
                         {"seq_num", Value(sequenceNumber)}});
    // Forgetting the last click keeps a later, unrelated move to the background from being
    // credited to this ad.
    lastClickedAd_.reset();
    appExitingAd_.reset();
}

// Makes room by dropping the oldest record: with a limit of 3 and three held, the first goes
// before the new one is added. The emptiness test guards the erase when the limit is 0 or less;
// the newest record is then still held.
void GADRequestStatisticsSignals::addClickDataToArray(Value::Dictionary record) {
    const int64_t limit = GADSettings::sharedInstance()->integerForKey("max_click_stats_per_ad_unit");
    if (!clickEventsArray_.empty() && static_cast<int64_t>(clickEventsArray_.size()) >= limit) {
        clickEventsArray_.erase(clickEventsArray_.begin());
    }
    clickEventsArray_.push_back(Value(std::move(record)));
}

// Notes the time twice, since boot for sessions kept in memory and as wall time for sessions that
// outlive the process. Apart from a reset, only this saves the request count, so increments made
// by appStatistics reach storage with the next engagement.
void GADRequestStatisticsSignals::recordEngagement() {
    lastUserEngagementTimeSinceBoot_ = GADSecondsSinceBoot();
    storage_->setString(Value(wallTimeSinceReferenceDate()).stringValue(), kGADLastEngagementDeviceTimeKey);
    storage_->setString(std::to_string(priorRequestsInSession_), kGADPriorRequestCountInSessionKey);
}

void GADRequestStatisticsSignals::resetQualitySessionIfNeededWithDeviceRebooted(bool deviceRebooted) {
    const double timeout =
        GADSettings::sharedInstance()->doubleForKey("gads:app_activity_tracker:app_session_timeout_sec");
    bool reset = false;
    if (qualitySessionPersistsAcrossAppSessions_) {
        const double now = wallTimeSinceReferenceDate();
        const double lastEngagement = storage_->doubleForKey(kGADLastEngagementDeviceTimeKey);
        // The clock was set back, so the idle time can't be known. The stored time is moved to now
        // and the session starts over.
        if (now < lastEngagement) {
            storage_->setString(Value(now).stringValue(), kGADLastEngagementDeviceTimeKey);
            reset = true;
        } else {
            // Zero means that no engagement was stored, so nothing can have expired. With a
            // timeout of 30 and a last engagement at 100, 130 keeps the session and 131 resets it.
            reset = lastEngagement != 0 && now - lastEngagement > timeout;
        }
    } else {
        // Times since boot can't be compared across a reboot, so the flag alone is enough to
        // reset; make passes it for each new object.
        reset = deviceRebooted ||
                (lastUserEngagementTimeSinceBoot_ > 0 && GADSecondsSinceBoot() - lastUserEngagementTimeSinceBoot_ > timeout);
    }
    if (reset) resetQualitySession();
}

// Clears the stored and the in-memory values together, whichever way sessions are timed. The next
// appStatistics call then sets a new first request time.
void GADRequestStatisticsSignals::resetQualitySession() {
    storage_->setString("0", kGADPriorRequestCountInSessionKey);
    storage_->setString("", kGADFirstRequestTimeInSessionKey);
    firstRequestTimeSinceBoot_ = 0;
    priorRequestsInSession_ = 0;
}

// Must run before appStatistics, which copies these metrics. "preqs" takes the count before the
// increment, so the current request isn't included, and a session reset leaves it alone.
void GADRequestStatisticsSignals::updateRequestTimeMetrics() {
    applicationMetrics_["seq_num"] = Value(nextSequenceNumber());
    applicationMetrics_["preqs"] = Value(previousRequestCount_++);
}

// Call only on the lock queue and once per signal, since each call counts as a request.
Value::Dictionary GADRequestStatisticsSignals::appStatistics() {
    Value::Dictionary statistics = applicationMetrics_;
    statistics["session_id"] = Value(GADSessionNumber());
    // Reports earlier requests only: after a reset the first signal carries 0 and the next 1.
    statistics["preqs_in_session"] = Value(priorRequestsInSession_++);
    if (qualitySessionPersistsAcrossAppSessions_) {
        const double now = wallTimeSinceReferenceDate();
        const double first = storage_->doubleForKey(kGADFirstRequestTimeInSessionKey);
        // The session's first request stores its own time and reports 0; one made 12 seconds later
        // reports 12.
        if (first > 0) {
            statistics["time_in_session"] = Value(now - first);
        } else {
            storage_->setString(Value(now).stringValue(), kGADFirstRequestTimeInSessionKey);
            statistics["time_in_session"] = Value(0);
        }
    } else {
        const double now = GADSecondsSinceBoot();
        if (firstRequestTimeSinceBoot_ > 0) {
            statistics["time_in_session"] = Value(now - firstRequestTimeSinceBoot_);
        } else {
            firstRequestTimeSinceBoot_ = now;
            statistics["time_in_session"] = Value(0);
        }
        // Here a request counts as engagement and pushes the timeout back; the persistent branch
        // leaves that to recordEngagement.
        lastUserEngagementTimeSinceBoot_ = now;
    }
    Value::Array finished;
    Value::Array pending;
    // Clicks that have a "tclose" move into this signal and the others wait, so each finished
    // click is reported once.
    for (auto& record : clickEventsArray_) {
        const auto* fields = record.asDictionary();
        (fields && fields->count("tclose") ? finished : pending).push_back(std::move(record));
    }
    clickEventsArray_ = std::move(pending);
    statistics["tclick"] = Value(std::move(finished));
    return statistics;
}

void GADRequestStatisticsSignals::addSignalEntriesToMutableDictionary(Value::Dictionary& dictionary) {
    Value::Dictionary statistics;
    // Counting and reading share one block, so concurrent signals can't mix their numbers.
    lockQueue_->sync([&] {
        updateRequestTimeMetrics();
        statistics = appStatistics();
    });
    // Only the local copy and the caller's dictionary are used here, so the merge needn't hold up
    // the queue.
    GADDictionaryDeepMerge(dictionary, {{"quality_signals", Value::dictionary({{"app", Value(std::move(statistics))}})}});
}
