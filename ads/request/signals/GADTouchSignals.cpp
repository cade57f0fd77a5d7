/*
 * Keeps a running tally of touches and turns it into a text token on demand. The record functions
 * update counters, last locations and times under lock_. The append and write functions take a
 * snapshot under the same lock, add what the call brings (a click string, a view's frame) and pass
 * it to encode, which decodeToken reverses. touchRecord does not lock by itself, so its caller
 * must hold lock_, and since the mutex is not recursive, code that holds it must not call
 * lockedTouchRecord.
 */
#include "ads/request/signals/GADTouchSignals.h"

#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/util/GADBase64.h"
#include "ads/core/util/GADJSON.h"
#include "platform/ui/kit/UIView.h"

using platform::Value;

namespace {

Value pointValue(const std::optional<platform::CGPoint>& point) {
    if (!point) return Value();
    return Value::array({Value(point->x), Value(point->y)});
}

// The left and top edges count as inside, the right and bottom ones do not: a rect at x 0 with
// width 10 holds x 0 but not x 10.
bool containsPoint(const platform::CGRect& rect, const platform::CGPoint& point) {
    return point.x >= rect.origin.x && point.y >= rect.origin.y && point.x < rect.origin.x + rect.size.width &&
           point.y < rect.origin.y + rect.size.height;
}

// A null target view means window coordinates, the space the touch locations are in, so the two
// can be compared directly.
platform::CGRect frameInWindow(const platform::UIView& view) {
    return view.convertRectToView(view.bounds(), nullptr);
}

}  // namespace

GADTouchSignals& GADTouchSignals::sharedInstance() {
    // The instance is never deleted, so callers that run late, during static destruction, still
    // find a live mutex.
    static auto* instance = new GADTouchSignals();
    return *instance;
}

bool GADTouchSignals::initialize(const std::string& sdkVersion, const Value::Dictionary& flags) {
    std::lock_guard<std::mutex> guard(lock_);
    // A later call changes nothing, even when its version or flags differ from the first.
    if (initialized_) return false;
    initialized_ = true;
    sdkVersion_ = sdkVersion;
    flags_ = flags;
    return true;
}

void GADTouchSignals::recordTouchBegan(platform::CGPoint location) {
    std::lock_guard<std::mutex> guard(lock_);
    ++touchesBegan_;
    lastDownLocation_ = location;
    lastDownTime_ = GADMillisecondsSinceBoot();
}

void GADTouchSignals::recordTouchMoved(platform::CGPoint) {
    std::lock_guard<std::mutex> guard(lock_);
    ++touchesMoved_;
}

void GADTouchSignals::recordTouchEnded(platform::CGPoint location) {
    std::lock_guard<std::mutex> guard(lock_);
    ++touchesEnded_;
    lastUpLocation_ = location;
    lastUpTime_ = GADMillisecondsSinceBoot();
}

// The last locations stay as they were. After a cancelled touch "dl" is where that touch began,
// while "ul" still belongs to an earlier one.
void GADTouchSignals::recordTouchCancelled() {
    std::lock_guard<std::mutex> guard(lock_);
    ++touchesCancelled_;
}

void GADTouchSignals::recordReportedTouch(platform::CGPoint location, int64_t durationMs) {
    std::lock_guard<std::mutex> guard(lock_);
    ++touchesBegan_;
    ++touchesEnded_;
    lastUpTime_ = GADMillisecondsSinceBoot();
    // The start is worked back from now: an end at 5000 ms with a duration of 120 gives a start at
    // 4880.
    lastDownTime_ = lastUpTime_ - durationMs;
    lastDownLocation_ = location;
    lastUpLocation_ = location;
}

Value::Dictionary GADTouchSignals::touchRecord() const {
    Value::Dictionary record{
        {"v", Value(sdkVersion_)},
        {"f", Value(flags_)},
        {"tb", Value(touchesBegan_)},
        {"tm", Value(touchesMoved_)},
        {"te", Value(touchesEnded_)},
        {"tc", Value(touchesCancelled_)},
        {"up", Value(userPreferenceEvents_)},
    };
    // Location and time are added as a pair, so a record made before the first touch lacks both
    // keys instead of carrying a time of 0.
    if (lastDownLocation_) {
        record["dl"] = pointValue(lastDownLocation_);
        record["dt"] = Value(lastDownTime_);
    }
    if (lastUpLocation_) {
        record["ul"] = pointValue(lastUpLocation_);
        record["ut"] = Value(lastUpTime_);
    }
    return record;
}

Value GADTouchSignals::viewRecord(const std::shared_ptr<platform::UIView>& view) {
    if (!view) return Value();
    const platform::CGRect frame = frameInWindow(*view);
    return Value::array({Value(frame.origin.x), Value(frame.origin.y), Value(frame.size.width), Value(frame.size.height)});
}

std::string GADTouchSignals::encode(const Value::Dictionary& record) {
    // If the record can't be written as JSON, an empty object is encoded. "{}" becomes "e30=" and
    // leaves here as "e30".
    const std::string json = GADJSONStringFromObject(Value(record)).value_or("{}");
    std::string token = GADWebSafeBase64EncodedStringFromData(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
    // Padding would split the gesture entry at a second "=".
    while (!token.empty() && token.back() == '=') token.pop_back();
    return token;
}

std::optional<Value::Dictionary> GADTouchSignals::decodeToken(const std::string& token) {
    // Puts back the padding that encode strips, up to the next multiple of four: "e30" becomes
    // "e30=" again.
    std::string padded = token;
    while (padded.size() % 4 != 0) padded += '=';
    auto bytes = GADDataFromWebSafeBase64String(padded);
    if (!bytes) return std::nullopt;
    return GADJSONDictionaryFromString(std::string(bytes->begin(), bytes->end()));
}

// The entry is appended with no separator in front, so the caller must place one if the text
// already holds something.
bool GADTouchSignals::appendGestureEntry(std::string& text) const {
    std::lock_guard<std::mutex> guard(lock_);
    text += std::string(kGADTouchSignalsGestureEntryName) + "=" + encode(touchRecord());
    return true;
}

bool GADTouchSignals::appendClickEntry(std::string& text, const std::string& ai,
                                       const std::shared_ptr<platform::UIView>& view) const {
    Value::Dictionary record;
    std::optional<platform::CGPoint> down;
    {
        std::lock_guard<std::mutex> guard(lock_);
        record = touchRecord();
        // Copied under the same lock as the record, so that "vt" is judged by the very touch that
        // "dl" reports.
        down = lastDownLocation_;
    }
    record["ai"] = Value(ai);
    // The view is queried after the lock is released, so a recognizer recording a touch does not
    // have to wait for it.
    if (view) {
        record["vf"] = viewRecord(view);
        // Before any touch this is false. Without a view both "vf" and "vt" are missing.
        record["vt"] = Value(down && containsPoint(frameInWindow(*view), *down));
    }
    text += encode(record);
    return true;
}

Value::Dictionary GADTouchSignals::lockedTouchRecord() const {
    std::lock_guard<std::mutex> guard(lock_);
    return touchRecord();
}

// On false the output keeps its former content.
bool GADTouchSignals::writeViewValue(std::string& output, const std::shared_ptr<platform::UIView>& adView) const {
    if (!adView) return false;
    Value::Dictionary record = lockedTouchRecord();
    record["vf"] = viewRecord(adView);
    output = encode(record);
    return true;
}

bool GADTouchSignals::writeViewValueWithoutView(std::string& output) const {
    output = encode(lockedTouchRecord());
    return true;
}

// The view is optional here, unlike in writeViewValue; it is the click string that must not be
// empty.
bool GADTouchSignals::writeClickValue(std::string& output, const std::string& clickString,
                                      const std::shared_ptr<platform::UIView>& adView) const {
    if (clickString.empty()) return false;
    Value::Dictionary record = lockedTouchRecord();
    record["c"] = Value(clickString);
    if (adView) record["vf"] = viewRecord(adView);
    output = encode(record);
    return true;
}

bool GADTouchSignals::recordUserPreferenceEvent(const std::optional<std::string>& identifier,
                                                GADUserPreferenceEventType type) {
    Value::Dictionary event{{"t", Value(static_cast<int64_t>(type))}, {"ts", Value(GADMillisecondsSinceBoot())}};
    // A withdrawn identifier still replaces the earlier event of its type, now without "id".
    if (identifier) event["id"] = Value(*identifier);
    std::lock_guard<std::mutex> guard(lock_);
    // One event per type, the latest: every request hands its identifiers again, and the tokens
    // must not grow with the number of requests.
    for (Value& recorded : userPreferenceEvents_) {
        // Every stored event was built by this function with a "t", so the lookup result can be
        // used unchecked.
        if (recorded.find("t")->integerValue() == static_cast<int64_t>(type)) {
            recorded = Value(std::move(event));
            return true;
        }
    }
    // A replaced event keeps its slot, so the order is that in which the types first arrived.
    userPreferenceEvents_.push_back(Value(std::move(event)));
    return true;
}
