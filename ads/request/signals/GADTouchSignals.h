#pragma once
// The touch and click signal module. The gesture recognizers that views attach
// (GADGestureRecognizer) record the user's real touches here; requests, clicks and reports take
// the module's output only as opaque text:
//  - a gesture entry "tsig=<token>" for every ad request (the "gesture" source),
//  - a click entry, a bare token, added to a click URL as a parameter name,
//  - a view value and a click value that the signals monitor sends as "ms".
// A token is web-safe base64 (no padding) of a JSON object: what the module knows of the touches
// (counts of touches begun, moved, ended and cancelled; the last touch's start and end, in window
// points and milliseconds since boot), the version text and flags it was initialised with, and
// the latest user-preference event of each type. The version and flags are fixed by the first
// initialisation. Every operation reports whether it wrote anything.
//
// Thread-safe: the recognizers write on the main thread, requests read on their queues.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/util/Geometry.h"

namespace platform {
class UIView;
}

inline constexpr const char* kGADTouchSignalsGestureEntryName = "tsig";

enum class GADUserPreferenceEventType : int64_t { IdentifierSubstitute = 7, IdentifierSubstituteV2 = 8 };

class GADTouchSignals {
public:
    static GADTouchSignals& sharedInstance();
    GADTouchSignals() = default;

    // True the first time only.
    bool initialize(const std::string& sdkVersion, const platform::Value::Dictionary& flags);

    // Fed by the recognizers: one touch's phase, in window points, at the clock's time.
    void recordTouchBegan(platform::CGPoint location);
    void recordTouchMoved(platform::CGPoint location);
    void recordTouchEnded(platform::CGPoint location);
    void recordTouchCancelled();
    // A whole touch a publisher's page reported: down at `location` `durationMs` ago, up there now.
    void recordReportedTouch(platform::CGPoint location, int64_t durationMs);

    bool appendGestureEntry(std::string& text) const;
    // The view, when given, adds its frame in window points and whether the last touch began in it.
    bool appendClickEntry(std::string& text, const std::string& ai, const std::shared_ptr<platform::UIView>& view) const;
    // False when the ad view is gone: there is no view to describe.
    bool writeViewValue(std::string& output, const std::shared_ptr<platform::UIView>& adView) const;
    // The view value of the touches alone, for callers that are not to describe a view.
    bool writeViewValueWithoutView(std::string& output) const;
    bool writeClickValue(std::string& output, const std::string& clickString,
                         const std::shared_ptr<platform::UIView>& adView) const;
    // An identifier substitute handed to the user (or none, when it was withdrawn).
    bool recordUserPreferenceEvent(const std::optional<std::string>& identifier, GADUserPreferenceEventType type);

    // What the tokens carry, for callers that read them back.
    static std::optional<platform::Value::Dictionary> decodeToken(const std::string& token);

private:
    platform::Value::Dictionary touchRecord() const;
    platform::Value::Dictionary lockedTouchRecord() const;
    static platform::Value viewRecord(const std::shared_ptr<platform::UIView>& view);
    static std::string encode(const platform::Value::Dictionary& record);

    mutable std::mutex lock_;
    bool initialized_ = false;
    std::string sdkVersion_;
    platform::Value::Dictionary flags_;
    int64_t touchesBegan_ = 0;
    int64_t touchesMoved_ = 0;
    int64_t touchesEnded_ = 0;
    int64_t touchesCancelled_ = 0;
    std::optional<platform::CGPoint> lastDownLocation_;
    int64_t lastDownTime_ = 0;
    std::optional<platform::CGPoint> lastUpLocation_;
    int64_t lastUpTime_ = 0;
    platform::Value::Array userPreferenceEvents_;
};
