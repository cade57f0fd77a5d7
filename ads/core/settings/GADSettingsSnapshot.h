#pragma once
// One immutable state of the settings store: every key with its value and the value's readings
// as each typed getter answers them, worked out once when the state is made, so that a typed
// read is a hash lookup and a load. A change makes a new state; a state is never changed once
// it is shared, so any number of threads may read it without a lock.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/foundation/Value.h"

class GADSettingsEntry {
public:
    explicit GADSettingsEntry(platform::Value value);

    const platform::Value& value() const { return value_; }
    // Text as it is, a number as its decimal text, anything else as its description.
    const std::string& text() const;
    // The getters' readings: numbers and texts convert, other kinds read as zero.
    int64_t integer() const { return integer_; }
    double number() const { return number_; }
    bool boolean() const { return boolean_; }

private:
    platform::Value value_;
    std::string text_;  // empty for a text value, which is its own text
    int64_t integer_ = 0;
    double number_ = 0;
    bool boolean_ = false;
};

class GADSettingsSnapshot {
public:
    GADSettingsSnapshot() = default;
    explicit GADSettingsSnapshot(const platform::Value::Dictionary& values);

    // The entry of the key, or nullptr.
    const GADSettingsEntry* find(std::string_view key) const;
    // Before the snapshot is shared only.
    void set(const std::string& key, const platform::Value& value);

private:
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    std::unordered_map<std::string, GADSettingsEntry, KeyHash, std::equal_to<>> entries_;
};
