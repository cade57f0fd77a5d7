// A user defaults file as another program, an older version or a damaged disk may leave it: the
// input is the file's content. Loading never crashes; a file that is moved aside leaves the
// suite empty; every typed read of every key works (the sanitizers watch the conversions); and
// what was read, written to another suite and read back after a restart, is the same.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/foundation/FileLocations.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"

namespace {

namespace fs = std::filesystem;
using platform::UserDefaults;
using platform::Value;

void fail(const char* what, const std::string& key) {
    std::fprintf(stderr, "%s: key \"%s\"\n", what, key.c_str());
    std::abort();
}

bool isNaN(const Value& v) {
    return (v.type() == Value::Type::Double || v.type() == Value::Type::Float) && std::isnan(v.doubleValue());
}

// Equality in which a NaN equals a NaN of the same kind.
bool same(const Value& a, const Value& b) {
    if (isNaN(a) || isNaN(b)) return isNaN(a) && isNaN(b) && a.type() == b.type();
    if (a.type() == Value::Type::Date && b.type() == Value::Type::Date && std::isnan(a.asDate()->secondsSince1970))
        return std::isnan(b.asDate()->secondsSince1970);
    if (const auto* items = a.asArray()) {
        const auto* others = b.asArray();
        if (!others || others->size() != items->size()) return false;
        for (size_t i = 0; i < items->size(); ++i)
            if (!same((*items)[i], (*others)[i])) return false;
        return true;
    }
    if (const auto* entries = a.asDictionary()) {
        const auto* others = b.asDictionary();
        if (!others || others->size() != entries->size()) return false;
        for (const auto& [key, item] : *entries) {
            auto it = others->find(key);
            if (it == others->end() || !same(item, it->second)) return false;
        }
        return true;
    }
    return a.type() == b.type() && a == b;
}

const std::string& preferences() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/fuzz-user-defaults-XXXXXX";
        platform::FileLocations::setDataRoot(mkdtemp(pattern));
        return platform::FileLocations::preferencesDirectory();
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = preferences();
    UserDefaults::resetForTesting();
    std::error_code ignored;
    for (const char* name : {"fuzz.json", "fuzz.json.corrupt", "fuzz.copy.json"}) fs::remove(folder + "/" + name, ignored);
    fs::create_directories(folder, ignored);
    std::ofstream(folder + "/fuzz.json", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));

    auto defaults = UserDefaults::suite("fuzz");
    const Value::Dictionary values = defaults->dictionaryRepresentation();
    if (fs::exists(folder + "/fuzz.json.corrupt") && !values.empty()) fail("a file moved aside left values", "");

    auto copy = UserDefaults::suite("fuzz.copy");
    for (const auto& [key, value] : values) {
        (void)defaults->stringForKey(key);
        (void)defaults->boolForKey(key);
        (void)defaults->doubleForKey(key);
        if (defaults->integerForKey(key) != value.integerValue()) fail("integer read differs", key);
        if (!same(defaults->objectForKey(key), value)) fail("object read differs", key);
        copy->setObject(key, value);
    }
    if (!copy->synchronize()) fail("the copy could not be written", "");
    UserDefaults::resetForTesting();
    const Value::Dictionary again = UserDefaults::suite("fuzz.copy")->dictionaryRepresentation();
    if (!same(Value(again), Value(values))) fail("values read back differ", "");
    return 0;
}
