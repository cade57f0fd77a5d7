#pragma once
// The inner video controller of one first-party ad: it knows the creative that plays the video
// (its message source) and the initial state the ad configuration gives the video ("options" →
// "video": whether it starts muted, whether custom controls are requested, ...). The public
// video controller of a banner view reads it. Main thread only.

#include <memory>

#include "platform/foundation/Value.h"

namespace platform {
class Object;
}

class GADAdVideoController {
public:
    explicit GADAdVideoController(const std::shared_ptr<platform::Object>& messageSource)
        : messageSource_(messageSource) {}

    std::shared_ptr<platform::Object> messageSource() const { return messageSource_.lock(); }
    void setInitialStateWithConfigurations(const platform::Value::Dictionary& configurations) {
        initialState_ = configurations;
    }
    const platform::Value::Dictionary& initialState() const { return initialState_; }

private:
    const std::weak_ptr<platform::Object> messageSource_;
    platform::Value::Dictionary initialState_;
};
