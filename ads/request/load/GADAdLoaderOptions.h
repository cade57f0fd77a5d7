#pragma once
// The base of every ad-loader option. It holds nothing; a subclass adds its fields, copies them
// in copy() and answers the request keys it adds in requestParameters().

#include <memory>
#include <optional>

#include "platform/foundation/Value.h"

class GADAdLoaderOptions {
public:
    virtual ~GADAdLoaderOptions() = default;

    // A new instance of the receiver's class with its fields copied.
    virtual std::shared_ptr<GADAdLoaderOptions> copy() const { return std::make_shared<GADAdLoaderOptions>(); }
    // None when the option adds no request keys.
    virtual std::optional<platform::Value::Dictionary> requestParameters() const { return std::nullopt; }
};
