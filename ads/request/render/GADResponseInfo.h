#pragma once
// What every finished load reports about its ad response: the response identifier, the
// network entries of the waterfall in configuration order, the entry that filled, the server's
// extras, refresh intervals and bidding data. Shared by the loaded ads and the load's errors;
// only the refresh interval changes after creation. Thread-safe.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class GADAdNetworkResponseInfo;

class GADResponseInfo {
public:
    using NetworkInfos = std::vector<std::shared_ptr<GADAdNetworkResponseInfo>>;

    // Everything absent, the request identifier "".
    GADResponseInfo();
    GADResponseInfo(std::optional<std::string> responseIdentifier, std::optional<std::string> serverRequestID,
                    std::optional<platform::Value> refreshInterval,
                    std::optional<platform::Value> refreshLoadDelayInterval, NetworkInfos adNetworkInfoArray,
                    std::shared_ptr<GADAdNetworkResponseInfo> loadedAdNetworkResponseInfo,
                    platform::Value::Dictionary extrasDictionary,
                    std::optional<platform::Value::Dictionary> biddingData);

    std::shared_ptr<GADResponseInfo> copy() const;
    // The same values with another network array.
    std::shared_ptr<GADResponseInfo> copyWithUpdatedAdNetworkInfoArray(NetworkInfos adNetworkInfoArray) const;

    const std::optional<std::string>& responseIdentifier() const { return responseIdentifier_; }
    const std::optional<std::string>& serverRequestID() const { return serverRequestID_; }
    std::optional<platform::Value> refreshInterval() const;
    void setRefreshInterval(std::optional<platform::Value> interval);
    const std::optional<platform::Value>& refreshLoadDelayInterval() const { return refreshLoadDelayInterval_; }
    const NetworkInfos& adNetworkInfoArray() const { return adNetworkInfoArray_; }
    const std::shared_ptr<GADAdNetworkResponseInfo>& loadedAdNetworkResponseInfo() const {
        return loadedAdNetworkResponseInfo_;
    }
    const platform::Value::Dictionary& extrasDictionary() const { return extrasDictionary_; }
    const std::optional<platform::Value::Dictionary>& biddingData() const { return biddingData_; }

    // Both report their public call first.
    std::string description() const;
    platform::Value::Dictionary dictionaryRepresentation() const;

private:
    const std::optional<std::string> responseIdentifier_;
    const platform::Value::Dictionary extrasDictionary_;
    const std::shared_ptr<GADAdNetworkResponseInfo> loadedAdNetworkResponseInfo_;
    const NetworkInfos adNetworkInfoArray_;
    mutable std::mutex lock_;
    std::optional<platform::Value> refreshInterval_;
    const std::optional<platform::Value> refreshLoadDelayInterval_;
    const std::optional<platform::Value::Dictionary> biddingData_;
    const std::optional<std::string> serverRequestID_;
};
