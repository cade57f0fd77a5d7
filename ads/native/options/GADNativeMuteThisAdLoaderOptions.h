#pragma once
// The ad-loader option that asks the server for the publisher's own mute-this-ad flow.

#include "ads/request/load/GADAdLoaderOptions.h"

class GADNativeMuteThisAdLoaderOptions : public GADAdLoaderOptions {
public:
    bool customMuteThisAdRequested() const { return customMuteThisAdRequested_; }
    void setCustomMuteThisAdRequested(bool requested) { customMuteThisAdRequested_ = requested; }

    std::shared_ptr<GADAdLoaderOptions> copy() const override;
    std::optional<platform::Value::Dictionary> requestParameters() const override;

private:
    bool customMuteThisAdRequested_ = true;
};

// {"use_custom_mute": true} when requested, else an empty dictionary.
platform::Value::Dictionary GADCustomMuteParameter(bool requested);
