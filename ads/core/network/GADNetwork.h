#pragma once
// The device's reachability and radio access technology, as signals for ad requests: "net" and
// "net_last" ("wi" or "ed"), "ios_radio", "ios_radio_last", "service_radio" and
// "service_radio_last". Posts "com.zivire.network.reachability.changed" with
// {"networkReachable": bool} when reachability flips. Also keeps the first user agent a web view
// reports, which the SDK's HTTP requests send.
//
// Every write runs asynchronously on the lock queue and every read synchronously on it, so a
// reader sees all writes queued before it.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Value.h"

class GADObserverCollection;
namespace platform {
class NetworkReachability;
}

enum class GADNetworkType : uint64_t {
    Unknown = 0,
    NotReachable = 1,
    ReachableNotCellular = 2,
    Cellular = 3,
};

class GADNetwork : public std::enable_shared_from_this<GADNetwork> {
public:
    // The one instance; its first creation starts the reachability and radio checks.
    static const std::shared_ptr<GADNetwork>& sharedInstance();
    // An instance of its own that watches nothing until enableRadioAccessTechnologyChecking.
    static std::shared_ptr<GADNetwork> make();
    ~GADNetwork();

    bool isNetworkReachable() const;
    // "session_user_agent" when it is set, else the first non-empty one reported.
    std::optional<std::string> userAgentString() const;
    void setUserAgentString(const std::optional<std::string>& userAgent);
    void addSignalEntriesToMutableDictionary(platform::Value::Dictionary& signals) const;

    void enableRadioAccessTechnologyChecking();
    void updateRadioAccessTechnology();
    void updateServiceRadioAccessTechnology();
    // A reachable path through a cellular interface is Cellular; an unreachable one is
    // NotReachable whatever its interface.
    static GADNetworkType networkTypeFromFlags(uint32_t flags);
    void setNetworkTypeFromFlags(uint32_t flags);
    void setNetworkType(GADNetworkType type);
    void setRadioAccessTechnology(const std::optional<std::string>& technology);
    void setServiceRadioAccessTechnology(const std::optional<std::map<std::string, std::string>>& technologies);

private:
    GADNetwork();

    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::shared_ptr<platform::DispatchQueue> enableCheckingQueue_;
    std::shared_ptr<platform::NetworkReachability> reachability_;
    std::unique_ptr<GADObserverCollection> observers_;
    // On lockQueue_ only.
    GADNetworkType networkType_ = GADNetworkType::Unknown;
    GADNetworkType lastKnownNetworkType_ = GADNetworkType::Unknown;
    std::optional<std::string> radioAccessTechnology_;
    std::optional<std::string> lastKnownRadioAccessTechnology_;
    std::optional<std::map<std::string, std::string>> serviceRadioAccessTechnology_;
    std::optional<std::map<std::string, std::string>> lastKnownServiceRadioAccessTechnology_;
    std::optional<std::string> userAgentString_;
    bool isNetworkReachable_ = false;
};
