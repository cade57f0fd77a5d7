/*
 * Reads and changes dictionaries, arrays and string sets through pointers and optionals that may
 * be absent. The getters go through one lookup that folds a missing dictionary and a missing key
 * into the same null, then test the stored kind before they convert it. The writers test their
 * arguments before they touch the collection. Array and set writers log a missing object even when
 * the collection is missing too, while dictionary writers skip it silently.
 */
#include "ads/core/util/GADCollectionHelpers.h"

#include <algorithm>
#include <cstdio>

#include "ads/core/logging/GADEventLog.h"
#include "platform/system/CallStack.h"

namespace {

// The result points into the dictionary itself, so it must not be used after that entry is erased
// or the dictionary is destroyed.
const platform::Value* lookup(const GADDictionary* dictionary, std::string_view key) {
    if (!dictionary) return nullptr;
    auto it = dictionary->find(key);
    return it == dictionary->end() ? nullptr : &it->second;
}

// Strings count because settings may carry numbers as text. Values of other kinds make the getters
// use their fallback instead of a conversion.
bool hasNumericReading(const platform::Value& value) { return value.isNumber() || value.isString(); }

// Number kinds are interchangeable here: asking for Int also accepts a stored Double. Callers must
// therefore convert through the value's readings and not assume the exact stored type. The other
// kinds must match exactly.
bool isOfType(const platform::Value& value, platform::Value::Type type) {
    using T = platform::Value::Type;
    switch (type) {
        case T::Int:
        case T::UInt:
        case T::Float:
        case T::Double:
        case T::Bool: return value.isNumber();
        default: return value.type() == type;
    }
}

// The line of the function that called the helper calling this one: "image symbol+0xoffset"
// ("?" where the loader knows nothing); empty when the stack is shorter than that. Kept out of
// line so that the frames counted are always the same.
[[gnu::noinline]] std::string callerLine() {
    std::vector<std::uintptr_t> addresses = platform::CallStack::returnAddresses();
    // [0] is in this function, [1] in the helper, [2] in the helper's caller.
    if (addresses.size() < 3) return std::string();
    platform::StackFrame frame = platform::CallStack::describe(addresses[2]);
    // Keeps only the file name of the image path. Without a slash rfind gives npos, and npos + 1
    // wraps to 0, so the whole text is kept.
    std::string image = frame.image.substr(frame.image.rfind('/') + 1);
    // Large enough for the longest result: "+0x", 16 hex digits and the terminator take 20 bytes.
    char offset[32];
    std::snprintf(offset, sizeof offset, "+0x%llx", static_cast<unsigned long long>(frame.offset));
    return (image.empty() ? "?" : image) + " " + (frame.symbol.empty() ? "?" : frame.symbol) + offset;
}

}  // namespace

const platform::Value* GADObjectForKeyOfClass(const GADDictionary* dictionary, std::string_view key,
                                              platform::Value::Type type) {
    const platform::Value* value = lookup(dictionary, key);
    return value && isOfType(*value, type) ? value : nullptr;
}

int64_t GADIntegerForKey(const GADDictionary* dictionary, std::string_view key, int64_t defaultValue) {
    const platform::Value* value = lookup(dictionary, key);
    // The default covers a missing key and a value that is neither number nor string. A string
    // that holds no number does not select it: the result is then whatever integerValue makes of
    // that text.
    return value && hasNumericReading(*value) ? value->integerValue() : defaultValue;
}

double GADDoubleForKey(const GADDictionary* dictionary, std::string_view key, double defaultValue) {
    const platform::Value* value = lookup(dictionary, key);
    return value && hasNumericReading(*value) ? value->doubleValue() : defaultValue;
}

bool GADBoolForKey(const GADDictionary* dictionary, std::string_view key) {
    const platform::Value* value = lookup(dictionary, key);
    return value && hasNumericReading(*value) ? value->boolValue() : false;
}

void GADEnumerateObjectsOfClass(const GADArray* array, platform::Value::Type type,
                                const std::function<void(const platform::Value&, bool& stop)>& block) {
    // An empty std::function throws when called, so a missing block ends the walk before it
    // starts.
    if (!array || array->empty() || !block) return;
    // The loop holds iterators into the array, so the block must not add or remove members of it.
    for (const platform::Value& member : *array) {
        if (!isOfType(member, type)) {
            // Logged once per mismatching member, each time with the whole array: two wrong
            // members give two events.
            GADLogErrorEventWithFormat(nullptr, "Invalid type while iterating array. Array %@", platform::Value(*array));
            continue;
        }
        bool stop = false;
        block(member, stop);
        if (stop) return;
    }
}

void GADDictionarySetObject(GADDictionary* dictionary, const std::optional<std::string>& key,
                            const std::optional<platform::Value>& value) {
    // A missing value leaves an existing entry as it was; it does not remove it. A present value
    // replaces the old one.
    if (!dictionary || !key || !value) return;
    (*dictionary)[*key] = *value;
}

void GADDictionaryRemoveObject(GADDictionary* dictionary, const std::optional<std::string>& key) {
    if (!dictionary || !key) return;
    dictionary->erase(*key);
}

void GADArrayAddObject(GADArray* array, const std::optional<platform::Value>& object) {
    if (!object) {
        GADLogErrorEventWithFormat(nullptr, "Cannot add nil object to array. Array: %@. Call stack: %@",
                                   array ? platform::Value(*array) : platform::Value(), callerLine());
        return;
    }
    if (array) array->push_back(*object);
}

void GADArrayRemoveObject(GADArray* array, const std::optional<platform::Value>& object) {
    if (!object) {
        GADLogErrorEventWithFormat(nullptr, "Cannot remove nil object from array. Array: %@",
                                   array ? platform::Value(*array) : platform::Value());
        return;
    }
    // Removes each member equal to the object, not just the first, and keeps the order of the
    // rest: [1, 2, 1] without 1 becomes [2].
    if (array) array->erase(std::remove(array->begin(), array->end(), *object), array->end());
}

namespace {
// Turns the set into an array value that the log format can print. A missing set prints like an
// empty one.
platform::Value setDescription(const std::set<std::string>* set) {
    platform::Value::Array items;
    if (set) {
        for (const std::string& s : *set) items.emplace_back(s);
    }
    return platform::Value(std::move(items));
}
}  // namespace

void GADSetAddObject(std::set<std::string>* set, const std::optional<std::string>& object) {
    if (!object) {
        GADLogErrorEventWithFormat(nullptr, "Cannot add nil object to set. Set: %@", setDescription(set));
        return;
    }
    if (set) set->insert(*object);
}

void GADSetRemoveObject(std::set<std::string>* set, const std::optional<std::string>& object) {
    if (!object) {
        GADLogErrorEventWithFormat(nullptr, "Cannot remove nil object from set. Set: %@", setDescription(set));
        return;
    }
    if (set) set->erase(*object);
}

// Entries found only in the target survive. For example {a: {x: 1, y: 2}} merged with {a: {y: 3}}
// gives {a: {x: 1, y: 3}}. If either side of a key is not a dictionary, the source's value
// replaces the target's; arrays are replaced too, not joined.
void GADDictionaryDeepMerge(GADDictionary& target, const GADDictionary& source) {
    for (const auto& [key, value] : source) {
        auto existing = target.find(key);
        if (value.isDictionary() && existing != target.end() && existing->second.isDictionary()) {
            // The merge works on a copy that is then stored back as a new value under the same
            // key.
            GADDictionary merged = *existing->second.asDictionary();
            GADDictionaryDeepMerge(merged, *value.asDictionary());
            existing->second = platform::Value(std::move(merged));
        } else {
            target[key] = value;
        }
    }
}

bool GADObjectsEqual(const std::optional<platform::Value>& a, const std::optional<platform::Value>& b) {
    if (!a && !b) return true;
    // A missing value differs from a present value that holds null.
    if (!a || !b) return false;
    return *a == *b;
}

// The format needs exactly one %@ placeholder, since a single argument is passed for it.
void GADReportHashTableMisuse(const char* format) {
    // Hash tables hold objects without a printable form here; the report names the table kind.
    GADLogErrorEventWithFormat(nullptr, format, "<hash table>");
}
