#pragma once
// The ad-loader option that asks for an inline behaviour of native ads ("nib"); 0 asks for none.

#include <cstdint>

#include "ads/request/load/GADAdLoaderOptions.h"

class GADNativeAdInlineBehaviorOptions : public GADAdLoaderOptions {
public:
    int64_t inlineBehavior() const { return inlineBehavior_; }
    void setInlineBehavior(int64_t behavior) { inlineBehavior_ = behavior; }

    std::shared_ptr<GADAdLoaderOptions> copy() const override;
    // {"nib": behavior} unless the behaviour is 0.
    std::optional<platform::Value::Dictionary> requestParameters() const override;

private:
    int64_t inlineBehavior_ = 0;
};
