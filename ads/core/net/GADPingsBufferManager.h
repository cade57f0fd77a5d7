#pragma once
// The pings made while the network was unreachable, kept in the SDK's key/value store under
// "buffer_pings" ({URL: {"status", "timestamp"}}) and sent again when the network reports itself
// reachable ("com.zivire.network.reachability.changed" with "networkReachable" true). Records
// older than "gads:offline_buffered_pings_ttl" seconds are dropped at each add, removal and at
// start. Only records with status "ready" are sent again; each is then removed.
//
// Threading: any thread; the records are touched only on the manager's serial queue.

#include <memory>
#include <string>
#include <vector>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"

inline constexpr const char* kGADBufferedPingsStorageKey = "buffer_pings";
inline constexpr const char* kGADBufferedPingStatusReady = "ready";
inline constexpr const char* kGADNetworkReachabilityChangedNotification = "com.zivire.network.reachability.changed";
inline constexpr const char* kGADNetworkReachableKey = "networkReachable";

class GADSQLStorage;

class GADPingsBufferManager : public std::enable_shared_from_this<GADPingsBufferManager> {
public:
    static const std::shared_ptr<GADPingsBufferManager>& sharedInstance();
    // A manager over the given store (the shared manager uses the SDK's shared store).
    static std::shared_ptr<GADPingsBufferManager> make(std::shared_ptr<GADSQLStorage> storage);

    void addPing(const platform::URL& url, const std::string& status);
    void removePing(const std::vector<std::string>& urlStrings);
    void pingBufferedURLs();
    // Waits until the work queued so far has run (tests, orderly shutdown).
    void flush();

private:
    explicit GADPingsBufferManager(std::shared_ptr<GADSQLStorage> storage);
    void start();
    // Lock queue only.
    void removeExpiredPingsFromBufferedPings();
    void writeBufferedPings();

    const std::shared_ptr<GADSQLStorage> storage_;
    const std::shared_ptr<platform::DispatchQueue> lockQueue_;
    GADObserverCollection observers_;
    platform::Value::Dictionary bufferedPings_;
};
