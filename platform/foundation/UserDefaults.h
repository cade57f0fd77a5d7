#pragma once
// User defaults: the standard defaults and named suites, each a dictionary of Values kept in
// memory and persisted as JSON at "<data root>/Preferences/<suite>.json" (the standard defaults
// use the main bundle's identifier, or the executable's name when the bundle has none).
//
// Contract:
//  - Every instance for one suite is the same object, for as long as the data root stays the
//    same; after FileLocations::setDataRoot (or resetForTesting) the next standard()/suite()
//    call returns a fresh instance that reads from disk.
//  - Reads see every write made before them in the process. Writes reach the disk shortly after
//    (coalesced on a background queue), when synchronize() is called, and at process exit (exit() or quick_exit()).
//  - The file is replaced atomically (temporary file, fsync, rename, fsync of the folder): an
//    interrupted write leaves the previous file intact. A file that cannot be read as defaults
//    is moved aside (".corrupt" suffix), logged, and the suite starts empty.
//  - Each change posts kDidChangeNotification on the default centre, sender this instance, on
//    the thread that made the change, after it took effect; observers of a key (Object::observe)
//    are told of that key's changes on the same thread.
//  - Registered defaults are a volatile layer below the stored values: never persisted, shown by
//    objectForKey and dictionaryRepresentation when no value is stored for the key.
//  - Thread-safe.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace platform {

class UserDefaults : public Object {
public:
    static constexpr const char* kDidChangeNotification = "NSUserDefaultsDidChangeNotification";

    static std::shared_ptr<UserDefaults> standard();
    // A named suite (an empty name gives the standard defaults).
    static std::shared_ptr<UserDefaults> suite(const std::string& name);
    // Flushes every instance and forgets them, so that the next call reads from disk again as
    // after a restart of the process.
    static void resetForTesting();

    ~UserDefaults() override;

    // The stored value, else the registered default, else null.
    Value objectForKey(std::string_view key) const;
    // A null value removes the key.
    void setObject(std::string_view key, Value value);
    void removeObject(std::string_view key);

    // Strings as they are, numbers as their stringValue, nothing for other classes.
    std::optional<std::string> stringForKey(std::string_view key) const;
    // Foundation's conversions of numbers and strings; 0 / false for anything else.
    int64_t integerForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;

    // Registered defaults overlaid with the stored values.
    Value::Dictionary dictionaryRepresentation() const;
    // Merges into the volatile layer (later registrations replace earlier ones per key).
    void registerDefaults(const Value::Dictionary& defaults);

    // Writes pending changes now; false when the file could not be written.
    bool synchronize();

    const std::string& suiteName() const;
    const std::string& filePath() const;

    Value valueForKey(std::string_view key) const override;
    std::string className() const override { return "NSUserDefaults"; }

    struct Impl;

private:
    UserDefaults(std::string suiteName, std::string filePath);
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform
