/*
 * Converts each setting when its entry is built, so that later typed reads only load a stored
 * result. Filling from a dictionary and changing one key both go through the entry's constructor,
 * which keeps the readings in step with the value.
 */
#include "ads/core/settings/GADSettingsSnapshot.h"

namespace {

bool hasNumericReading(const platform::Value& value) { return value.isNumber() || value.isString(); }

}  // namespace

GADSettingsEntry::GADSettingsEntry(platform::Value value) : value_(std::move(value)) {
    if (!value_.isString()) text_ = value_.isNumber() ? value_.stringValue() : value_.description();
    if (hasNumericReading(value_)) {
        integer_ = value_.integerValue();
        number_ = value_.doubleValue();
        boolean_ = value_.boolValue();
    }
}

const std::string& GADSettingsEntry::text() const {
    const std::string* s = value_.asString();
    return s ? *s : text_;
}

GADSettingsSnapshot::GADSettingsSnapshot(const platform::Value::Dictionary& values) {
    // Twice the buckets of the default: a lookup seldom walks past one node (copies keep this).
    entries_.max_load_factor(0.5f);
    // Must follow the load factor, from which the bucket count is worked out: 100 values reserve
    // at least 200 buckets.
    entries_.reserve(values.size());
    for (const auto& [key, value] : values) entries_.emplace(key, GADSettingsEntry(value));
}

const GADSettingsEntry* GADSettingsSnapshot::find(std::string_view key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

void GADSettingsSnapshot::set(const std::string& key, const platform::Value& value) {
    entries_.insert_or_assign(key, GADSettingsEntry(value));
}
