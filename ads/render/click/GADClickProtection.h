#pragma once
// The auto-click gate of one ad: with protection on, an open action of the creative is carried
// out only once a user touch has reached the ad view. The gate watches touches through a
// recognizer that refuses every touch, so it never competes with the ad's own recognizers. One
// touch unlocks the ad for good. A refused action is told to the SDK Core page and announced as
// an auto-click attempt.
//
// GADRecordAdClick turns a carried-out click into the SDK's click notification.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/net/URL.h"
#include "platform/ui/kit/UIGestureRecognizer.h"

class GADAdContent;

namespace platform {
class UIView;
}

inline constexpr const char* kGADAutoClickNotification = "com.zivire.ad.auto-click.did";
inline constexpr const char* kGADClickNotification = "com.zivire.ad.click.did";
// Posted instead, from a native ad on the native click path ("nc").
inline constexpr const char* kGADClickRecordNotification = "com.zivire.mt.ad.click.record.did";
inline constexpr const char* kGADInternalNativeAdClassName = "GADInternalNativeAd";

class GADClickProtection : public platform::UIGestureRecognizerDelegate,
                           public std::enable_shared_from_this<GADClickProtection> {
public:
    // Off: lets every action through.
    GADClickProtection() = default;
    // Adds a touch-watching recognizer to the view; the view keeps it.
    static std::shared_ptr<GADClickProtection> make(const std::shared_ptr<GADAdContent>& ad,
                                                    const std::shared_ptr<platform::UIView>& view,
                                                    bool autoClickProtectionEnabled,
                                                    std::optional<std::string> debugDialogString);

    bool autoClickEnabled() const { return autoClickEnabled_; }
    bool touched() const { return touched_.load(); }
    bool shouldAllowClickAction() const;
    void reportBlockedOpenActionWithNavigationURL(const std::optional<platform::URL>& navigationURL,
                                                  const std::optional<platform::URL>& sourceURL);

    bool gestureRecognizerShouldReceiveTouch(platform::UIGestureRecognizer&, const platform::UITouch&) override;
    bool gestureRecognizerShouldRecognizeSimultaneously(platform::UIGestureRecognizer&,
                                                        platform::UIGestureRecognizer&) override {
        return true;
    }

private:
    bool autoClickEnabled_ = false;
    std::atomic<bool> touched_{false};
    std::optional<std::string> debugDialogString_;
    std::weak_ptr<GADAdContent> ad_;
};

// Asks the gate; a refusal is reported. Without a gate the answer is NO and nothing is reported.
bool GADClickProtectionAllowsAction(const std::shared_ptr<GADClickProtection>& protection,
                                    const std::optional<platform::URL>& navigationURL,
                                    const std::optional<platform::URL>& sourceURL);

// Posts the click notification unless the parameters say "ig_cl" (or "nc" on a native ad, which
// only hears that the click is to be recorded); "sc" false asks the observers
// to skip the application's click callback.
void GADRecordAdClick(const std::optional<platform::URL>& clickURL, const std::shared_ptr<GADAdContent>& ad,
                      const platform::Value::Dictionary& parameters);
