#pragma once
// The creative's page as the video code sees it: a view that records the page functions called
// in it, and the events the player sent.

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ads/core/events/GADEventContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "AdsTestEnvironment.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Value.h"
#include "platform/ui/kit/UIView.h"

namespace videotest {

// Lets what is queued on the main queue now run.
inline void settle() {
    bool done = false;
    platform::DispatchQueue::main()->async([&] { done = true; });
    adstest::waitUntil([&] { return done; });
}

// The error events logged while it lives, from whichever thread logs them.
class ErrorEventRecorder {
public:
    ErrorEventRecorder() {
        GADSetErrorEventObserverForTesting([this](const std::string& message) {
            std::lock_guard lock(mutex_);
            events_.push_back(message);
        });
    }
    ~ErrorEventRecorder() { GADSetErrorEventObserverForTesting(nullptr); }
    ErrorEventRecorder(const ErrorEventRecorder&) = delete;
    ErrorEventRecorder& operator=(const ErrorEventRecorder&) = delete;

    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;  // guarded by mutex_
};

class FakeAdView : public platform::UIView, public GADJavascriptEvaluating, public GADEventContextSource {
public:
    using UIView::UIView;
    void evaluateScript(const std::string&, GADScriptCompletion) override {}
    void asyncEvaluateFunction(const std::string& name,
                               const std::optional<platform::Value::Dictionary>& parameters) override {
        calls.emplace_back(name, parameters.value_or(platform::Value::Dictionary{}));
    }
    void dispatchSDKEvent(const std::string&, const std::optional<platform::Value::Dictionary>&) override {}
    std::shared_ptr<GADEventContext> context() const override { return GADEventContext::rootContext(); }

    // The "event" of every onVideoEvent call, repeated time updates shown once.
    std::vector<std::string> videoEvents() const {
        std::vector<std::string> events;
        for (const auto& payload : payloads("onVideoEvent")) {
            std::string event = payload.at("event").stringValue();
            if (event == "timeupdate" && !events.empty() && events.back() == event) continue;
            events.push_back(event);
        }
        return events;
    }
    std::vector<platform::Value::Dictionary> payloads(const std::string& function) const {
        std::vector<platform::Value::Dictionary> found;
        for (const auto& [name, parameters] : calls)
            if (name == function) found.push_back(parameters);
        return found;
    }
    bool saw(const std::string& event) const {
        for (const auto& e : videoEvents())
            if (e == event) return true;
        return false;
    }

    std::vector<std::pair<std::string, platform::Value::Dictionary>> calls;
};

}  // namespace videotest
