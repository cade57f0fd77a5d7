/*
 * Assembles a load's response information from one of two sources. An override supplies everything
 * but the network entries; otherwise the values come from the response's common block and the
 * request. The lookup helpers turn a missing or mistyped entry into nullopt, so one bad value
 * costs its own field and not the whole result.
 */
#include "ads/request/render/GADResponseInfoForLoad.h"

#include "ads/request/render/GADServerResponse.h"
#include "ads/request/render/GADServerTransaction.h"

namespace {

std::optional<std::string> stringFor(const platform::Value::Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end() || !it->second.isString()) return std::nullopt;
    return *it->second.asString();
}

// The separate bool test keeps a JSON true from passing as an interval, even if the value type
// counts it as a number.
std::optional<platform::Value> numberFor(const platform::Value::Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end() || !it->second.isNumber() || it->second.isBool()) return std::nullopt;
    return it->second;
}

// "bidding_data" is the JSON text of an object; anything else gives nothing.
std::optional<platform::Value::Dictionary> biddingDataFrom(const platform::Value::Dictionary& common) {
    std::optional<std::string> text = stringFor(common, "bidding_data");
    if (!text) return std::nullopt;
    // Valid JSON is not enough: the text "[1]" parses but is no dictionary, so it gives nullopt
    // just as broken text does.
    platform::Result<platform::Value> parsed = platform::Value::fromJSON(*text);
    if (!parsed || !parsed.value().isDictionary()) return std::nullopt;
    return *parsed.value().asDictionary();
}

}  // namespace

std::shared_ptr<GADResponseInfo> GADResponseInfoForLoad(const GADServerTransaction& transaction,
                                                        const std::optional<GADAds>& ads,
                                                        const GADAdRenderingMetadata& metadata,
                                                        std::shared_ptr<GADAdNetworkResponseInfo> fillingNetwork,
                                                        GADResponseInfo::NetworkInfos networks) {
    // Returns before the ads, the filling network or the common block are looked at, so the loaded
    // entry stays the one the override already carries.
    if (metadata.responseInfoOverride) return metadata.responseInfoOverride->copyWithUpdatedAdNetworkInfoArray(networks);
    // Held as a local copy because the iterator below points into it. A transaction without a
    // response reads as an empty block.
    const platform::Value::Dictionary common =
        transaction.serverResponse() ? transaction.serverResponse()->common() : platform::Value::Dictionary{};
    platform::Value::Dictionary extras;
    if (auto it = common.find("response_info_extras"); it != common.end() && it->second.isDictionary()) {
        extras = *it->second.asDictionary();
    }
    // An absent list and an empty list both count as unfilled, and the filling network is then
    // dropped even if the caller passed one.
    const bool filled = ads && !ads->empty();
    return std::make_shared<GADResponseInfo>(
        stringFor(common, "backend_query_id"),
        transaction.renderingRequest() ? std::optional<std::string>(transaction.renderingRequest()->requestID())
                                       : std::nullopt,
        numberFor(common, "refresh_interval"), numberFor(common, "refresh_load_delay_time_interval"),
        std::move(networks), filled ? std::move(fillingNetwork) : nullptr, std::move(extras), biddingDataFrom(common));
}
