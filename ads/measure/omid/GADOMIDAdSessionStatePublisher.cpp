/*
 * Formats state as script statements and hands them to a command publisher that it does not own.
 * View trees pass a date check first: the date is set at construction and again by cleanupAdState,
 * and a tree from that moment or earlier is dropped. The other kinds of state are sent without
 * that check.
 */
#include "ads/measure/omid/GADOMIDAdSessionStatePublisher.h"

#include <charconv>
#include <cmath>

#include "ads/measure/omid/GADOMIDDictionaryUtil.h"

const char* GADOMIDAppStateString(GADOMIDAppState state) {
    switch (state) {
        case GADOMIDAppState::Foregrounded: return "foregrounded";
        case GADOMIDAppState::Backgrounded: return "backgrounded";
    }
    return nullptr;
}

GADOMIDAdSessionStatePublisher::GADOMIDAdSessionStatePublisher(std::weak_ptr<GADOMIDCommandPublisher> commandPublisher,
                                                               std::string adSessionId)
    : commandPublisher_(std::move(commandPublisher)),
      adSessionId_(std::move(adSessionId)),
      timestamp_(platform::Clock::current().now()) {}

void GADOMIDAdSessionStatePublisher::publish(const std::string& statement) {
    // The weak pointer is locked for each command, so once the publisher is gone commands are
    // dropped quietly.
    if (auto publisher = commandPublisher_.lock()) publisher->publishCommand(statement);
}

bool GADOMIDAdSessionStatePublisher::publishNativeViewState(const std::optional<std::string>& hierarchyJSON,
                                                            platform::TimeInterval timestamp) {
    // The comparison is strict: after a cleanup at 100.0, a walk stamped 100.0 is dropped and one
    // stamped 100.1 goes out. Written as a negation, it also drops a NaN timestamp. Publishing
    // does not advance timestamp_.
    if (!(timestamp > timestamp_)) return false;
    if (!hierarchyJSON) {
        publish(GADOMIDCommand::errorCommand(GADOMIDErrorType::Generic, "Bad view hierarchy data for GADOMID geometry event",
                                             adSessionId_));
        return true;
    }
    // The tree goes in without quotes, so the script receives an object literal and not a string;
    // only the identifier is quoted.
    publish(GADOMIDCommand::commandWithName("setNativeViewHierarchy",
                                            {*hierarchyJSON, GADOMIDCommand::stringWithQuotesFromString(adSessionId_)}));
    return true;
}

void GADOMIDAdSessionStatePublisher::publishAppState(GADOMIDAppState state) {
    const char* text = GADOMIDAppStateString(state);
    if (!text) return;
    publish(GADOMIDCommand::commandWithName("setState", {GADOMIDCommand::stringWithQuotesFromString(text),
                                                         GADOMIDCommand::stringWithQuotesFromString(adSessionId_)}));
}

void GADOMIDAdSessionStatePublisher::publishLockState(bool locked) {
    publish(GADOMIDCommand::commandWithName("setDeviceLockState",
                                            {GADOMIDCommand::stringWithQuotesFromString(locked ? "locked" : "unlocked")}));
}

std::string GADOMIDAdSessionStatePublisher::volumeText(double volume) {
    // NaN and infinities would print as words, so they count as silence, "0.00".
    if (!std::isfinite(volume)) volume = 0;
    char buffer[64];
    // to_chars ignores the locale, so the decimal mark stays a point: 0.456 gives "0.46". A number
    // too long for the buffer, such as 1e70, reports an error and becomes "0.00". No terminating
    // zero is written, which is why the string is built from the range.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, volume, std::chars_format::fixed, 2);
    if (error != std::errc()) return "0.00";
    return std::string(buffer, end);
}

void GADOMIDAdSessionStatePublisher::publishDeviceVolume(double volume) {
    publish(GADOMIDCommand::commandWithName("setDeviceVolume",
                                            {volumeText(volume), GADOMIDCommand::stringWithQuotesFromString(adSessionId_)}));
}

void GADOMIDAdSessionStatePublisher::publishLastActivity(platform::TimeInterval date) {
    // The fraction of a millisecond is cut off, not rounded: 1.2345 seconds gives 1234.
    const auto milliseconds = static_cast<int64_t>(std::trunc(date * 1000));
    publish(GADOMIDCommand::commandWithName(
        "setLastActivity", {GADOMIDDictionaryUtil::stringFromJSON(platform::Value::dictionary({{"timestamp", milliseconds}}))}));
}

void GADOMIDAdSessionStatePublisher::cleanupAdState() { timestamp_ = platform::Clock::current().now(); }
