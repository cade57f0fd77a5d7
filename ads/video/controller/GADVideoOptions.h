#pragma once
// What an application asks of a creative's video (start muted, custom controls, click to
// expand); also read from the "video" object of an ad configuration's options.

#include "ads/request/load/GADAdLoaderOptions.h"

class GADVideoOptions : public GADAdLoaderOptions {
public:
    // Starts muted, without custom controls or click to expand.
    GADVideoOptions() = default;
    // Each flag from the boolean value of its key; an absent "startMuted" counts as true.
    explicit GADVideoOptions(const platform::Value::Dictionary& dictionary);

    bool startMuted() const { return startMuted_; }
    void setStartMuted(bool value) { startMuted_ = value; }
    bool customControlsRequested() const { return customControlsRequested_; }
    void setCustomControlsRequested(bool value) { customControlsRequested_ = value; }
    bool clickToExpandRequested() const { return clickToExpandRequested_; }
    void setClickToExpandRequested(bool value) { clickToExpandRequested_ = value; }

    std::shared_ptr<GADAdLoaderOptions> copy() const override;
    // {"video": {"startMuted", "customControlsRequested", "clickToExpandRequested"}} as booleans.
    std::optional<platform::Value::Dictionary> requestParameters() const override;

private:
    bool startMuted_ = true;
    bool customControlsRequested_ = false;
    bool clickToExpandRequested_ = false;
};
