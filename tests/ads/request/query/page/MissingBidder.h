#pragma once
// Application settings that name a bidding adapter the program does not have: a request whose
// adapters are updated gets a failing signal source for it, which its signals then carry under
// "rtb". So the signals tell whether the adapters were updated.

#include <memory>

#include "PageRoadSupport.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/request/load/GADRemoteConfigurationSource.h"

namespace missingbidder {

inline constexpr const char* kMissingBidder = "ZvQueryInfoMissingBidder";

// One fetch of the application settings, stored and announced as a refresh announces it, so
// that the readers of the configuration cache see them.
inline void fetchApplicationSettings() {
    // Shared with the completion, which may come after a wait that gave up.
    auto fetched = std::make_shared<bool>(false);
    GADRemoteConfigurationSource::sharedInstance()->refreshWithCompletionHandler([fetched](std::optional<platform::Error>) {
        platform::DispatchQueue::main()->async([fetched] { *fetched = true; });
    });
    EXPECT_TRUE(pageroad::waitFor([&] { return *fetched; }));
    GADPostNotification(kGADCLDUpdateDidNotification, GADApplication::sharedInstance());
}

// A fetch that earlier tests started could store the settings of before: it ends first.
inline void offer() {
    EXPECT_TRUE(pageroad::waitFor([] { return !GADRemoteConfigurationSource::sharedInstance()->refreshIsInProgress(); }));
    pageroad::control("POST", "/testnetwork/control/reset", "{}");
    pageroad::control("POST", "/testnetwork/control/mediation",
                      std::string(R"({"signal_adapters": [{"adapter_class_name": ")") + kMissingBidder +
                          R"(", "collect_signals": true}], "adapter_settings": []})");
    fetchApplicationSettings();
}

inline void withdraw() {
    pageroad::control("POST", "/testnetwork/control/reset", "{}");
    fetchApplicationSettings();
}

inline bool named(const platform::Value& signals) {
    const platform::Value* rtb = signals.find("rtb");
    if (!rtb || !rtb->isArray()) return false;
    for (const auto& entry : *rtb->asArray()) {
        const platform::Value* name = entry.find("name");
        if (name && *name == platform::Value(kMissingBidder)) return true;
    }
    return false;
}

}  // namespace missingbidder
