/*
 * Builds the signal sources that ad requests share and puts them on a targeting under fixed keys.
 * The interface sources are blocks for the main queue: nothing is read when they are added, only
 * when the block runs, and a null result means there is no signal this time. Three process-wide
 * flags make the payment check and the touch module's set-up happen once, however many sources are
 * made.
 */
#include "ads/request/signals/GADCommonSignalSources.h"

#include <atomic>

#include "ads/core/settings/GADSettings.h"
#include "ads/core/settings/GADSettingsDefaultValues.h"
#include "ads/core/ui/GADMainWindow.h"
#include "ads/formats/banner/GADAdSize.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/signals/GADBlockSignalSource.h"
#include "ads/request/signals/GADRequestStatisticsSignals.h"
#include "ads/request/signals/GADStaticSignal.h"
#include "ads/request/signals/GADStaticSignalSources.h"
#include "ads/request/signals/GADTouchSignals.h"
#include "platform/core/DispatchQueue.h"
#include "platform/sheets/SKPaymentQueue.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/kit/layout/UILayoutGuide.h"

using platform::Value;

namespace {

// Shared by all payment sources. The answer is meaningful only after paymentsChecked is set, and
// both are used from the main queue's block.
std::atomic<bool> paymentsChecked{false};
std::atomic<bool> paymentsAllowed{false};
std::atomic<bool> touchSignalsInitialized{false};

std::shared_ptr<platform::DispatchQueue> mainQueue() { return platform::DispatchQueue::main(); }

}  // namespace

std::shared_ptr<GADSignalSource> GADPaymentsSignalSource() {
    return GADBlockSignalSource::make(mainQueue(), []() -> std::shared_ptr<const GADSignal> {
        // Read on each collection, so a change of the setting takes effect without new sources.
        // While it is off the store is not asked.
        if (!GADSettings::sharedInstance()->boolForKey("gads:store:cmp")) return nullptr;
        // exchange returns the previous value, so only the first run sees false and asks the
        // store; later runs reuse the stored answer.
        if (!paymentsChecked.exchange(true)) paymentsAllowed.store(platform::SKPaymentQueue::canMakePayments());
        // The sense is inverted: payments allowed gives "0", not allowed gives "1".
        return GADStaticSignal::make({{"cap_noiap", Value(paymentsAllowed.load() ? "0" : "1")}});
    });
}

std::shared_ptr<GADSignalSource> GADSceneBoundsSignalSource(const std::shared_ptr<GADTargeting>& target) {
    // Held weakly so that the source does not prolong the targeting's life; once the targeting is
    // gone the block yields nothing.
    std::weak_ptr<GADTargeting> weakTarget = target;
    return GADBlockSignalSource::make(mainQueue(), [weakTarget]() -> std::shared_ptr<const GADSignal> {
        auto targeting = weakTarget.lock();
        auto scene = targeting ? targeting->scene() : nullptr;
        if (!scene || !scene->screen()) return nullptr;
        const platform::CGRect bounds = scene->screen()->bounds();
        return GADStaticSignal::make({{"scene_size", Value::dictionary({
                                                         {"x", Value(bounds.origin.x)},
                                                         {"y", Value(bounds.origin.y)},
                                                         {"width", Value(bounds.size.width)},
                                                         {"height", Value(bounds.size.height)},
                                                     })}});
    });
}

std::shared_ptr<GADSignalSource> GADSafeAreaSignalSource(const std::shared_ptr<GADTargeting>& target) {
    std::weak_ptr<GADTargeting> weakTarget = target;
    return GADBlockSignalSource::make(mainQueue(), [weakTarget]() -> std::shared_ptr<const GADSignal> {
        // The main window serves only when there is no target scene. A scene that has no windows
        // resets it to null and so gives no signal, rather than the insets of a window in some
        // other scene.
        std::shared_ptr<platform::UIWindow> window = GADMainWindow();
        auto targeting = weakTarget.lock();
        if (auto scene = targeting ? targeting->scene() : nullptr) {
            auto windows = scene->windows();
            window = windows.empty() ? nullptr : windows.front();
        }
        if (!window) return nullptr;
        // Stays zero when the window has no root view controller or no view. The signal is then
        // still made, with "sa_w" and "sa_h" 0 beside the window's real insets.
        platform::CGSize guide{};
        if (auto controller = window->rootViewController()) {
            if (auto view = controller->view()) guide = view->safeAreaLayoutGuide()->layoutFrame().size;
        }
        const platform::UIEdgeInsets insets = window->safeAreaInsets();
        return GADStaticSignal::make({
            {"sa_w", Value(guide.width)},
            {"sa_h", Value(guide.height)},
            {"sam_t", Value(insets.top)},
            {"sam_b", Value(insets.bottom)},
            {"sam_l", Value(insets.left)},
            {"sam_r", Value(insets.right)},
        });
    });
}

std::shared_ptr<GADSignalSource> GADGestureSignalSource() {
    return GADBlockSignalSource::make(mainQueue(), []() -> std::shared_ptr<const GADSignal> {
        auto& module = GADTouchSignals::sharedInstance();
        // The module must be initialised before its first entry is asked for. The gesture flags
        // are read at that moment only, so later settings do not reach it.
        if (!touchSignalsInitialized.exchange(true)) {
            module.initialize(kGADSDKRequestIdentifier, GADSettings::sharedInstance()->dictionaryForKey("gesture_flags"));
        }
        std::string entry;
        Value::Dictionary dictionary;
        if (module.appendGestureEntry(entry)) {
            const size_t equals = entry.find('=');
            // Exactly one "=" with text on both sides is accepted. "ms=abc" has equals 2 and size
            // 6 and becomes {"ms": "abc"}; "ms=", "=abc" and "a=b=c" are dropped.
            const bool twoParts = equals != std::string::npos && entry.find('=', equals + 1) == std::string::npos;
            if (twoParts && equals > 0 && equals + 1 < entry.size()) {
                dictionary[entry.substr(0, equals)] = Value(entry.substr(equals + 1));
            }
        }
        // Without a usable entry this is a signal with no entries, not a null one.
        return GADStaticSignal::make(std::move(dictionary));
    });
}

// The scene and safe-area sources are bound to this targeting, so they cannot be carried over to
// another one; the call has to be made for each.
void GADAddCommonSignalSources(const std::shared_ptr<GADTargeting>& targeting) {
    if (!targeting) return;
    targeting->setSignalSource("rs", GADRequestStatisticsSignals::sharedInstance());
    targeting->setSignalSource("gesture", GADGestureSignalSource());
    targeting->setSignalSource("skp", GADPaymentsSignalSource());
    targeting->setSignalSource("scene_size", GADSceneBoundsSignalSource(targeting));
    targeting->setSignalSource("safe_area", GADSafeAreaSignalSource(targeting));
    targeting->setSignalSource("ri", GADRequestIDSignalSource());
}

void GADAddCustomTemplateIDsSignalSource(GADTargeting& targeting, const Value::Array& identifiers) {
    // Nothing is set for an empty array, so a source already stored under "ctid" stays in place.
    if (identifiers.empty()) return;
    targeting.setSignalSource("ctid", GADNativeCustomTemplatesSignalSource(identifiers));
}

// Unlike the custom template identifiers, an empty set is not filtered out here.
void GADAddNativeTemplatesSignalSource(GADTargeting& targeting, const std::set<std::string>& templates) {
    targeting.setSignalSource("tn", GADNativeTemplatesSignalSource(templates));
}

void GADAddNativeAdSettingsSignalSource(GADTargeting& targeting) {
    targeting.setSignalSource("nas", GADNativeAdvancedSettingsSignalSource());
}

void GADAddRewardedAdSignalSource(const std::shared_ptr<GADTargeting>& targeting) {
    if (!targeting) return;
    targeting->setSignalSource("rwa", GADStaticSignalSourceWithDictionary({{"is_rewarded_ad", Value(true)}}));
}

void GADAddInlineAdaptiveSlotSignalSource(const std::shared_ptr<GADTargeting>& targeting, const GADAdSize& size) {
    // Other sizes get no "ins" entry at all instead of a false one.
    if (!targeting || !GADAdSizeIsInlineAdaptive(size)) return;
    targeting->setSignalSource("ins", GADStaticSignalSourceWithDictionary({{"inline_adaptive_slot", Value(true)}}));
}

void GADAddValidAdSizesSignalSource(const std::shared_ptr<GADTargeting>& targeting, const Value::Array& boxedSizes) {
    // As with "ctid", an empty array leaves an earlier "vas" source untouched.
    if (!targeting || boxedSizes.empty()) return;
    targeting->setSignalSource("vas", GADAdSizesSignalValue(boxedSizes));
}

// The size is taken now; a banner that changes its size must call this again to replace the source
// under "as".
void GADAddAdSizeSignalSource(const std::shared_ptr<GADTargeting>& targeting, const GADAdSize& size) {
    if (!targeting) return;
    targeting->setSignalSource("as", GADRequestSizeSignalSource(size));
}
