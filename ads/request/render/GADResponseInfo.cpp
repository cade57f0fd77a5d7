/*
 * Keeps one load's response values and renders them as text or as a dictionary. The refresh
 * interval is the one mutable field, so it is reached through the mutex, while the const fields
 * are read without it. Both copying methods end in the full constructor, which gives each copy a
 * mutex and an interval of its own. The text and the dictionary are built from the same four
 * parts, with network entries in array order.
 */
#include "ads/request/render/GADResponseInfo.h"

#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADStringWithFormat.h"
#include "ads/request/render/GADAdNetworkResponseInfo.h"
#include "ads/request/render/GADObjectDescription.h"

GADResponseInfo::GADResponseInfo() : serverRequestID_("") {}

// The initialisers follow the members' declaration order, not the parameters'. The two adjacent
// strings share a type, as do the two adjacent intervals, so a call that swaps either pair still
// compiles.
GADResponseInfo::GADResponseInfo(std::optional<std::string> responseIdentifier,
                                 std::optional<std::string> serverRequestID,
                                 std::optional<platform::Value> refreshInterval,
                                 std::optional<platform::Value> refreshLoadDelayInterval,
                                 NetworkInfos adNetworkInfoArray,
                                 std::shared_ptr<GADAdNetworkResponseInfo> loadedAdNetworkResponseInfo,
                                 platform::Value::Dictionary extrasDictionary,
                                 std::optional<platform::Value::Dictionary> biddingData)
    : responseIdentifier_(std::move(responseIdentifier)),
      extrasDictionary_(std::move(extrasDictionary)),
      loadedAdNetworkResponseInfo_(std::move(loadedAdNetworkResponseInfo)),
      adNetworkInfoArray_(std::move(adNetworkInfoArray)),
      refreshInterval_(std::move(refreshInterval)),
      refreshLoadDelayInterval_(std::move(refreshLoadDelayInterval)),
      biddingData_(std::move(biddingData)),
      serverRequestID_(std::move(serverRequestID)) {}

std::shared_ptr<GADResponseInfo> GADResponseInfo::copy() const { return copyWithUpdatedAdNetworkInfoArray(adNetworkInfoArray_); }

// The copy shares the network entry objects, not just their values. A later setRefreshInterval on
// either object does not reach the other.
std::shared_ptr<GADResponseInfo> GADResponseInfo::copyWithUpdatedAdNetworkInfoArray(NetworkInfos adNetworkInfoArray) const {
    // The interval is read through its locking getter because another thread may be setting it.
    // The mutex is not recursive, so this must not be called with lock_ held.
    return std::make_shared<GADResponseInfo>(responseIdentifier_, serverRequestID_, refreshInterval(),
                                             refreshLoadDelayInterval_, std::move(adNetworkInfoArray),
                                             loadedAdNetworkResponseInfo_, extrasDictionary_, biddingData_);
}

// Returns by value: a reference would let the caller read the interval after the guard has
// released the lock.
std::optional<platform::Value> GADResponseInfo::refreshInterval() const {
    std::lock_guard<std::mutex> guard(lock_);
    return refreshInterval_;
}

void GADResponseInfo::setRefreshInterval(std::optional<platform::Value> interval) {
    std::lock_guard<std::mutex> guard(lock_);
    refreshInterval_ = std::move(interval);
}

std::string GADResponseInfo::description() const {
    GADLogPublicAPICall("-[GADResponseInfo description]", nullptr);
    std::string entries;
    // Entries are numbered from 1, so index 0 prints as "Entry (1)". The cast makes the argument
    // match %lld. Each entry is dereferenced directly, so the array must not hold null pointers.
    for (size_t i = 0; i < adNetworkInfoArray_.size(); ++i) {
        entries += GADStringWithFormat("    Entry (%lld)\n%@\n", static_cast<long long>(i + 1),
                                       adNetworkInfoArray_[i]->description());
    }
    // Without a filling network a null value is formatted instead, behind the same four-space
    // indent.
    const std::string loaded = loadedAdNetworkResponseInfo_ ? loadedAdNetworkResponseInfo_->description()
                                                            : GADStringWithFormat("    %@", platform::Value());
    // The arguments must stay in the order of the four %@ marks: identifier, loaded entry, extras,
    // line items. With no networks the last heading is followed by nothing.
    return GADStringWithFormat(
        "  ** Response Info **\n    Response ID: %@\n\n  ** Loaded Adapter Response **\n%@\n\n"
        "  ** Extras Dictionary **\n%@\n\n  ** Mediation line items **\n%@",
        responseIdentifier_ ? platform::Value(*responseIdentifier_) : platform::Value(), loaded,
        GADObjectDescription(platform::Value(extrasDictionary_), 1), entries);
}

platform::Value::Dictionary GADResponseInfo::dictionaryRepresentation() const {
    GADLogPublicAPICall("-[GADResponseInfo dictionaryRepresentation]", nullptr);
    platform::Value::Dictionary dictionary;
    // An absent identifier leaves its key out here, whereas the text form prints a null value for
    // it.
    if (responseIdentifier_) dictionary["Response ID"] = platform::Value(*responseIdentifier_);
    if (loadedAdNetworkResponseInfo_) {
        dictionary["Loaded Adapter Response"] = platform::Value(loadedAdNetworkResponseInfo_->dictionaryRepresentation());
    }
    // Extras and line items are written even when empty, so a reader finds both keys in every
    // result.
    dictionary["Extras Dictionary"] = platform::Value(extrasDictionary_);
    platform::Value::Array lineItems;
    for (const auto& entry : adNetworkInfoArray_) lineItems.push_back(platform::Value(entry->dictionaryRepresentation()));
    dictionary["Mediation line items"] = platform::Value(std::move(lineItems));
    return dictionary;
}
