/*
 * Keeps pings in a dictionary keyed by absolute URL, loads it from storage at start-up and passes
 * it back to storage after changes. When the network becomes reachable, the entries marked ready
 * are sent and then removed. Once started, the dictionary is touched only in blocks on one serial
 * queue, which takes the place of a lock; the two private helpers must therefore be called from
 * such a block. Expired entries are purged at start-up and with each addition or removal, not by a
 * timer.
 */
#include "ads/core/net/GADPingsBufferManager.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/net/GADPinger.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "platform/core/Clock.h"

namespace {

// These names are part of the stored records. After a rename, records already stored would show
// neither a status nor a timestamp.
constexpr const char* kStatusKey = "status";
constexpr const char* kTimestampKey = "timestamp";

}  // namespace

const std::shared_ptr<GADPingsBufferManager>& GADPingsBufferManager::sharedInstance() {
    static const std::shared_ptr<GADPingsBufferManager>& instance =
        *new std::shared_ptr<GADPingsBufferManager>(make(GADSQLStorage::sharedInstance()));
    return instance;
}

std::shared_ptr<GADPingsBufferManager> GADPingsBufferManager::make(std::shared_ptr<GADSQLStorage> storage) {
    std::shared_ptr<GADPingsBufferManager> manager(new GADPingsBufferManager(std::move(storage)));
    // Kept out of the constructor because shared_from_this works only once a shared_ptr owns the
    // object.
    manager->start();
    return manager;
}

GADPingsBufferManager::GADPingsBufferManager(std::shared_ptr<GADSQLStorage> storage)
    : storage_(std::move(storage)),
      lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.buffer-pings", GADQueueAttribute::Serial,
                                        GADQualityOfService::Default)) {}

void GADPingsBufferManager::start() {
    // Read directly, off the queue: no block has been queued yet and the observer is not yet
    // registered.
    bufferedPings_ = storage_->dictionaryForKey(kGADBufferedPingsStorageKey);
    auto self = shared_from_this();
    lockQueue_->async([self] {
        self->removeExpiredPingsFromBufferedPings();
        self->writeBufferedPings();
    });
    // The manager owns the observers, so a strong capture in the handler would form a cycle and
    // keep it alive for good.
    std::weak_ptr<GADPingsBufferManager> weakSelf = self;
    observers_.addObserverForName(kGADNetworkReachabilityChangedNotification, GADObserverCollection::allObjects(),
                                  nullptr, [weakSelf](const GADNotification& notification) {
                                      auto reachable = notification.userInfo.find(kGADNetworkReachableKey);
                                      if (reachable == notification.userInfo.end() || !reachable->second.boolValue()) {
                                          return;
                                      }
                                      if (auto manager = weakSelf.lock()) manager->pingBufferedURLs();
                                  });
}

void GADPingsBufferManager::addPing(const platform::URL& url, const std::string& status) {
    auto self = shared_from_this();
    lockQueue_->async([self, key = url.absoluteString(), status] {
        self->removeExpiredPingsFromBufferedPings();
        // Adding a URL that is already buffered replaces its status and timestamp, so its time to
        // live starts again.
        self->bufferedPings_[key] = platform::Value::dictionary(
            {{kStatusKey, platform::Value(status)}, {kTimestampKey, platform::Value(platform::Clock::current().now())}});
        self->writeBufferedPings();
    });
}

void GADPingsBufferManager::removePing(const std::vector<std::string>& urlStrings) {
    // With nothing to remove, the purge and the write are skipped too; pingBufferedURLs counts on
    // this when no ping was ready.
    if (urlStrings.empty()) return;
    auto self = shared_from_this();
    lockQueue_->async([self, urlStrings] {
        self->removeExpiredPingsFromBufferedPings();
        for (const std::string& key : urlStrings) self->bufferedPings_.erase(key);
        self->writeBufferedPings();
    });
}

void GADPingsBufferManager::pingBufferedURLs() {
    auto self = shared_from_this();
    lockQueue_->async([self] {
        std::vector<std::string> sent;
        for (const auto& [key, record] : self->bufferedPings_) {
            const platform::Value* status = record.find(kStatusKey);
            // Entries with a missing, non-text or different status stay buffered.
            if (!status || !status->isString() || *status->asString() != kGADBufferedPingStatusReady) continue;
            // The result is not awaited: an entry counts as sent once it is handed over, and a
            // failed ping is not buffered again here.
            GADPingURLInBackground(platform::URL::fromString(key), GADEventContext::rootContext());
            sent.push_back(key);
        }
        // Removal is queued behind this block; erasing inside the loop would invalidate its
        // iterator.
        self->removePing(sent);
    });
}

void GADPingsBufferManager::flush() {
    // The empty block returns only after the blocks queued before it, so their writes reach
    // storage before it is flushed. Calling this from a block on the same queue would wait for
    // itself.
    lockQueue_->sync([] {});
    storage_->flush();
}

void GADPingsBufferManager::removeExpiredPingsFromBufferedPings() {
    const double timeToLive = GADSettings::sharedInstance()->doubleForKey("gads:offline_buffered_pings_ttl");
    const double now = platform::Clock::current().now();
    std::erase_if(bufferedPings_, [&](const auto& entry) {
        const platform::Value* timestamp = entry.second.find(kTimestampKey);
        // A record without a numeric timestamp counts as buffered at 0. With a time to live of 100
        // and a clock at 1000, entries from 0 or 899 go, while one from 900 stays, as 1000 < 1000
        // is false.
        const double bufferedAt = timestamp && timestamp->isNumber() ? timestamp->doubleValue() : 0;
        return bufferedAt + timeToLive < now;
    });
}

void GADPingsBufferManager::writeBufferedPings() { storage_->setDictionary(bufferedPings_, kGADBufferedPingsStorageKey); }
