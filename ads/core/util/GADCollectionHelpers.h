#pragma once
// Nil-tolerant access to the loosely typed dictionaries and arrays that arrive from servers,
// settings and scripts. Getters fall back to nothing, a given default or false; writers skip
// missing keys and values (array and set writers report it as an error event); nothing throws.
// A missing collection (nullptr) behaves as an empty one. The writers do not lock: the caller
// serialises access to a shared collection.

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/foundation/Value.h"

using GADDictionary = platform::Value::Dictionary;
using GADArray = platform::Value::Array;

// The value when it is of that type (any number kind counts for Type::Double and Type::Int).
const platform::Value* GADObjectForKeyOfClass(const GADDictionary* dictionary, std::string_view key,
                                              platform::Value::Type type);
// The value's integer/double reading when it is a number or a string, else the default.
int64_t GADIntegerForKey(const GADDictionary* dictionary, std::string_view key, int64_t defaultValue);
double GADDoubleForKey(const GADDictionary* dictionary, std::string_view key, double defaultValue);
bool GADBoolForKey(const GADDictionary* dictionary, std::string_view key);

// Calls the block for each member of the type, in order; other members are reported ("Invalid
// type while iterating array. Array %@") and skipped. The block can stop the walk.
void GADEnumerateObjectsOfClass(const GADArray* array, platform::Value::Type type,
                                const std::function<void(const platform::Value&, bool& stop)>& block);

void GADDictionarySetObject(GADDictionary* dictionary, const std::optional<std::string>& key,
                            const std::optional<platform::Value>& value);
void GADDictionaryRemoveObject(GADDictionary* dictionary, const std::optional<std::string>& key);
void GADArrayAddObject(GADArray* array, const std::optional<platform::Value>& object);
void GADArrayRemoveObject(GADArray* array, const std::optional<platform::Value>& object);
void GADSetAddObject(std::set<std::string>* set, const std::optional<std::string>& object);
void GADSetRemoveObject(std::set<std::string>* set, const std::optional<std::string>& object);

// Map and hash tables (any map-like or set-like container): the same rules as the dictionary and
// set writers; a missing object added to or removed from a hash table is reported.
template <typename Map, typename Key, typename Object>
void GADMapTableSetObject(Map* table, const std::optional<Key>& key, const std::optional<Object>& object) {
    if (table && key && object) (*table)[*key] = *object;
}
template <typename Map, typename Key>
void GADMapTableRemoveObject(Map* table, const std::optional<Key>& key) {
    if (table && key) table->erase(*key);
}
void GADReportHashTableMisuse(const char* format);
template <typename Set, typename Object>
void GADHashTableAddObject(Set* table, const std::optional<Object>& object) {
    if (!object) return GADReportHashTableMisuse("Cannot add nil object to hash table. Hash table: %@");
    if (table) table->insert(*object);
}
template <typename Set, typename Object>
void GADHashTableRemoveObject(Set* table, const std::optional<Object>& object) {
    if (!object) return GADReportHashTableMisuse("Cannot remove nil object from hash table. Hash table: %@");
    if (table) table->erase(*object);
}

// Copies every entry of the source into the target; where both hold a dictionary under one key
// the two are merged recursively instead of replaced.
void GADDictionaryDeepMerge(GADDictionary& target, const GADDictionary& source);

// True when both are missing; otherwise equality of the two values.
bool GADObjectsEqual(const std::optional<platform::Value>& a, const std::optional<platform::Value>& b);
