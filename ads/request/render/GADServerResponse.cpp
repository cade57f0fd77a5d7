/*
 * Bounds the configuration's intervals once, in the constructor, so both block accessors read the
 * bounded values. Each accessor returns copies, which the caller may keep after the response is
 * gone.
 */
#include "ads/request/render/GADServerResponse.h"

#include "ads/request/render/GADServerResponseIntervals.h"
#include "platform/net/HTTPURLResponse.h"

GADServerResponse::GADServerResponse(platform::Value::Dictionary configuration,
                                     std::shared_ptr<const platform::HTTPURLResponse> rawResponse,
                                     platform::Value::Data rawResponseData)
    : configuration_(GADServerResponseWithBoundedIntervals(std::move(configuration))),
      rawResponse_(std::move(rawResponse)),
      rawResponseData_(std::move(rawResponseData)) {}

platform::Value::Dictionary GADServerResponse::common() const {
    auto it = configuration_.find("common");
    if (it == configuration_.end() || !it->second.isDictionary()) return {};
    return *it->second.asDictionary();
}

std::vector<platform::Value::Dictionary> GADServerResponse::adConfigurations() const {
    std::vector<platform::Value::Dictionary> configurations;
    auto it = configuration_.find("ad_configs");
    if (it == configuration_.end() || !it->second.isArray()) return configurations;
    for (const platform::Value& entry : *it->second.asArray()) {
        const platform::Value::Dictionary* dictionary = entry.asDictionary();
        // For example, ad_configs of [{A}, 7, {B}] gives three configurations with an empty one in
        // the middle, so B stays at index 2 and still matches its place in the server's list.
        configurations.push_back(dictionary ? *dictionary : platform::Value::Dictionary{});
    }
    return configurations;
}
