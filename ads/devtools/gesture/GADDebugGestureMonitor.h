#pragma once
// Keeps the developer's two-finger gesture on an ad's view: a recognised hold opens the debug
// options menu for that ad, presented from the topmost controller of the view's window (or of
// the main window). The ad owns the monitor; the monitor holds the ad and the view weakly.
// The recognizer works alongside the view's other recognizers.
// Main thread only, except creation, which moves the view set-up to the main thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/kit/UIGestureRecognizer.h"

class GADAdContent;
class GADTwoFingersLongPressGestureRecognizer;

namespace platform {
class UIView;
}

class GADDebugGestureMonitor : public platform::UIGestureRecognizerDelegate,
                               public std::enable_shared_from_this<GADDebugGestureMonitor> {
public:
    // Attaches a monitor to the ad unless the configuration's "debug_dialog_disabled" is true;
    // "initial_ad_unit_id" and "debug_dialog_string" of another type count as absent.
    static void addMonitorToAd(const std::shared_ptr<GADAdContent>& ad, const platform::Value::Dictionary& adConfiguration,
                               const std::shared_ptr<platform::UIView>& view);
    static std::shared_ptr<GADDebugGestureMonitor> make(const std::shared_ptr<GADAdContent>& ad,
                                                        const std::shared_ptr<platform::UIView>& adView,
                                                        std::optional<std::string> adUnitID,
                                                        std::optional<std::string> debugDialogString);
    ~GADDebugGestureMonitor() override;

    // Null takes the recognizer off the current view; a new view gets a fresh recognizer; the
    // same view again changes nothing. A recognizer left on an earlier view is taken off it too,
    // so that one view never opens a menu for an ad shown elsewhere.
    void setView(const std::shared_ptr<platform::UIView>& view);
    void presentDebugDialog();

    bool gestureRecognizerShouldRecognizeSimultaneously(platform::UIGestureRecognizer&,
                                                        platform::UIGestureRecognizer&) override {
        return true;
    }

    std::shared_ptr<platform::UIView> view() const { return view_.lock(); }
    const std::shared_ptr<GADTwoFingersLongPressGestureRecognizer>& gestureRecognizer() const { return recognizer_; }
    const std::optional<std::string>& adUnitID() const { return adUnitID_; }
    const std::optional<std::string>& debugDialogString() const { return debugDialogString_; }

private:
    GADDebugGestureMonitor(const std::shared_ptr<GADAdContent>& ad, std::optional<std::string> adUnitID,
                           std::optional<std::string> debugDialogString);
    void removeRecognizer();

    std::weak_ptr<platform::UIView> view_;
    std::weak_ptr<GADAdContent> ad_;
    const std::optional<std::string> adUnitID_;
    const std::optional<std::string> debugDialogString_;
    std::shared_ptr<GADTwoFingersLongPressGestureRecognizer> recognizer_;
};
