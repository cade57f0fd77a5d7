/*
 * Keeps suites of settings in memory and saves each as a versioned JSON file. suite() hands out
 * one cached instance per file name for the current data root, and constructing it loads the file.
 * A change updates the values, raises a generation number and queues a background flush; flush()
 * copies the values under one mutex and writes the file under another. Lookups try stored values
 * first and then registered defaults, which are not saved. synchronize(), the destructor and the
 * exit handlers run that same flush directly.
 */
#include "platform/foundation/UserDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DataEncoding.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// load() accepts this number only. Raising it moves existing files aside unless load() also learns
// to read the old form.
constexpr int64_t kFileVersion = 1;
// Each level of a value takes two levels in the stored envelope, and the reader refuses JSON
// nested deeper than 512 levels; deeper values could be written but never read back.
constexpr size_t kMaxStoredDepth = 250;
// 64 MiB, or 67,108,864 bytes. load() compares the file's size with it before allocating the text
// buffer.
constexpr std::uintmax_t kMaxFileSize = 64 * 1024 * 1024;

const Logger& logger() {
    // Never deleted, so that flushes run by the exit handlers can still log.
    static const Logger* l = new Logger("platform", "UserDefaults");
    return *l;
}

// Counts containers only: 5 has depth 0, [] has 1 and [[5]] has 2.
size_t depthOf(const Value& v) {
    size_t deepest = 0;
    if (const auto* a = v.asArray()) {
        for (const auto& item : *a) deepest = std::max(deepest, depthOf(item));
        return deepest + 1;
    }
    if (const auto* d = v.asDictionary()) {
        for (const auto& [key, item] : *d) deepest = std::max(deepest, depthOf(item));
        return deepest + 1;
    }
    return 0;
}

// JSON numbers cannot express NaN or the infinities, so these three travel as strings.
Value encodeFloating(double d) {
    if (std::isnan(d)) return Value("nan");
    if (std::isinf(d)) return Value(d < 0 ? "-inf" : "inf");
    return Value(d);
}

std::optional<double> decodeFloating(const Value& v) {
    if (const auto* s = v.asString()) {
        if (*s == "nan") return std::nan("");
        if (*s == "inf") return HUGE_VAL;
        if (*s == "-inf") return -HUGE_VAL;
        return std::nullopt;
    }
    // Booleans are turned away explicitly, so a stored true can't come back as 1.0.
    if (!v.isNumber() || v.isBool()) return std::nullopt;
    return v.doubleValue();
}

// decode() insists on exactly these two entries, so adding a third here would make new files
// unreadable to it.
Value tagged(const char* type, Value value) {
    Value::Dictionary d;
    d.emplace("type", Value(type));
    d.emplace("value", std::move(value));
    return Value(std::move(d));
}

// The stored form keeps every kind: {"type": kind, "value": JSON form}.
Value encode(const Value& v) {
    // The tag keeps apart kinds that share one JSON form: data, dates and strings, or signed and
    // unsigned numbers. The array [true] becomes {"type": "array", "value": [{"type": "bool",
    // "value": true}]}.
    switch (v.type()) {
        case Value::Type::Null: return tagged("null", Value());
        case Value::Type::Bool: return tagged("bool", Value(v.boolValue()));
        case Value::Type::Int: return tagged("int", Value(v.integerValue()));
        case Value::Type::UInt: return tagged("uint", Value(v.unsignedIntegerValue()));
        case Value::Type::Float: return tagged("float", encodeFloating(v.floatValue()));
        case Value::Type::Double: return tagged("double", encodeFloating(v.doubleValue()));
        case Value::Type::String: return tagged("string", v);
        // JSON strings can't carry arbitrary bytes, hence base64.
        case Value::Type::Data: return tagged("data", Value(foundation_detail::encodeBase64(*v.asData())));
        case Value::Type::Date: return tagged("date", encodeFloating(v.asDate()->secondsSince1970));
        case Value::Type::Array: {
            Value::Array items;
            for (const auto& item : *v.asArray()) items.push_back(encode(item));
            return tagged("array", Value(std::move(items)));
        }
        case Value::Type::Dictionary: {
            Value::Dictionary entries;
            for (const auto& [key, item] : *v.asDictionary()) entries.emplace(key, encode(item));
            return tagged("dictionary", Value(std::move(entries)));
        }
    }
    return tagged("null", Value());
}

// The strict inverse of encode(): a missing or extra entry, an unknown type or a value of the
// wrong kind gives nullopt. A failure in a nested item fails the whole value, so a container never
// comes back with items left out.
std::optional<Value> decode(const Value& stored) {
    const Value* typeValue = stored.find("type");
    const Value* value = stored.find("value");
    if (!typeValue || !typeValue->isString() || !value || stored.count() != 2) return std::nullopt;
    const std::string& type = *typeValue->asString();
    if (type == "null") return value->isNull() ? std::optional<Value>(Value()) : std::nullopt;
    if (type == "bool") return value->isBool() ? std::optional<Value>(*value) : std::nullopt;
    if (type == "int") return value->type() == Value::Type::Int ? std::optional<Value>(*value) : std::nullopt;
    if (type == "uint") {
        // The JSON number 5 doesn't tell whether it was signed, so a non-negative Int is accepted
        // too. A negative one is refused, as converting it would wrap to a huge number.
        if (!value->isInteger() || (value->type() == Value::Type::Int && value->integerValue() < 0)) return std::nullopt;
        return Value(value->unsignedIntegerValue());
    }
    if (type == "float") {
        auto d = decodeFloating(*value);
        // Widening a float to double loses nothing, so this cast undoes the widening done in
        // encode().
        return d ? std::optional<Value>(Value(static_cast<float>(*d))) : std::nullopt;
    }
    if (type == "double") {
        auto d = decodeFloating(*value);
        return d ? std::optional<Value>(Value(*d)) : std::nullopt;
    }
    if (type == "string") return value->isString() ? std::optional<Value>(*value) : std::nullopt;
    if (type == "data") {
        if (!value->isString()) return std::nullopt;
        auto bytes = foundation_detail::decodeBase64(*value->asString());
        return bytes ? std::optional<Value>(Value(std::move(*bytes))) : std::nullopt;
    }
    if (type == "date") {
        auto d = decodeFloating(*value);
        return d ? std::optional<Value>(Value::date(*d)) : std::nullopt;
    }
    if (type == "array") {
        const auto* items = value->asArray();
        if (!items) return std::nullopt;
        Value::Array out;
        out.reserve(items->size());
        for (const auto& item : *items) {
            auto decoded = decode(item);
            if (!decoded) return std::nullopt;
            out.push_back(std::move(*decoded));
        }
        return Value(std::move(out));
    }
    if (type == "dictionary") {
        const auto* entries = value->asDictionary();
        if (!entries) return std::nullopt;
        Value::Dictionary out;
        for (const auto& [key, item] : *entries) {
            auto decoded = decode(item);
            if (!decoded) return std::nullopt;
            out.emplace(key, std::move(*decoded));
        }
        return Value(std::move(out));
    }
    return std::nullopt;
}

// A suite name as a file name: anything but letters, digits, '.', '_' and '-' is percent-encoded,
// and names made only of dots are encoded whole, so that no name leaves the folder.
std::string fileStem(const std::string& name) {
    // "a/b" becomes "a%2Fb", "my app" becomes "my%20app" and ".." becomes "%2E%2E". '%' is encoded
    // as well, so two different names can't end up with the same stem.
    static constexpr char hex[] = "0123456789ABCDEF";
    const bool onlyDots = name.find_first_not_of('.') == std::string::npos;
    std::string out;
    // The bytes must be unsigned: with a signed char, a byte from 0x80 up would give a negative
    // index into `hex`.
    for (unsigned char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || (c == '.' && !onlyDots);
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// Tries the bundle identifier, then the executable's file name taken from the /proc link, then a
// fixed name, so the result is never empty.
std::string standardSuiteName() {
    std::string id = Bundle::main()->bundleIdentifier();
    if (!id.empty()) return id;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.filename().empty()) return exe.filename().string();
    return "standard";
}

// write() may accept fewer bytes than asked, so the loop goes on from where it stopped, and a call
// interrupted by a signal is repeated. On failure errno is left for the caller's message.
bool writeAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

// Replaces `path` atomically: a reader (or the next start after a crash) sees either the old
// file or the new one, never a partial one.
bool writeFileAtomically(const std::string& path, const std::string& text, std::string& failure) {
    static std::atomic<uint64_t> counter{0};
    // Process id and counter keep names of concurrent writers apart. The file sits next to its
    // target because rename() can't cross file systems, and load() recognises leftovers by the
    // ".tmp-" part.
    const std::string temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    // O_EXCL refuses a file that already exists, and mode 0600 lets only the owner read the
    // settings.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        failure = "cannot create " + temp + ": " + std::strerror(errno);
        return false;
    }
    // The data has to be on disk before the rename; otherwise a crash could leave the final name
    // pointing at an incomplete file.
    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    if (!ok) failure = "cannot write " + temp + ": " + std::strerror(errno);
    // Some file systems report a failed write only on close. The `ok` test keeps an earlier
    // failure message from being overwritten.
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = "cannot close " + temp + ": " + std::strerror(errno);
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        failure = "cannot rename " + temp + ": " + std::strerror(errno);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself last through a crash. It is best effort: the new
    // file is already in place, so an error here doesn't turn the result into a failure.
    const std::string folder = fs::path(path).parent_path().string();
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// One serial queue for all suites, never deleted so that late changes can still be queued during
// exit.
const std::shared_ptr<DispatchQueue>& writeQueue() {
    static const auto* queue =
        new std::shared_ptr<DispatchQueue>(DispatchQueue::makeSerial("platform.user-defaults.write", QoS::Utility));
    return *queue;
}

}  // namespace

// Shared-owned on its own, so that a queued flush can refer to it weakly. suiteName and filePath
// are set once in the constructor and read without a lock; `mutex` guards the values, the
// generations and flushScheduled.
struct UserDefaults::Impl : std::enable_shared_from_this<UserDefaults::Impl> {
    std::string suiteName;
    std::string filePath;

    mutable std::mutex mutex;
    Value::Dictionary values;
    // Fallback values for lookups; flush() doesn't write them, so they have to be registered again
    // in each process.
    Value::Dictionary registered;
    uint64_t generation = 0;      // bumped by every change
    uint64_t savedGeneration = 0;  // the generation on disk
    bool flushScheduled = false;

    // Taken before `mutex` in flush(). Taking the two in the opposite order elsewhere could
    // deadlock.
    std::mutex writeMutex;  // one writer of the file at a time

    void load();
    void moveAside(const std::string& reason);
    void scheduleFlush();
    bool flush();
};

// Keeps the unreadable content under another name, where the next flush won't overwrite it. An
// earlier ".corrupt" file is replaced. The values are left alone, and since load() assigns them
// last, they are still empty.
void UserDefaults::Impl::moveAside(const std::string& reason) {
    const std::string aside = filePath + ".corrupt";
    std::error_code ec;
    fs::rename(filePath, aside, ec);
    logger().error("Unreadable user defaults " + filePath + " (" + reason + "); " +
                   (ec ? "could not move it aside: " + ec.message() : "moved to " + aside) + "; starting empty");
}

// Runs from the constructor, before any other thread can know the object, and therefore takes no
// lock.
void UserDefaults::Impl::load() {
    std::error_code ec;
    const fs::path path(filePath);
    // Temporary files left by an interrupted write are never the current state.
    const std::string tempPrefix = path.filename().string() + ".tmp-";
    for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().rfind(tempPrefix, 0) == 0) {
            // A separate error code, so that one file that can't be removed doesn't end the scan.
            // A missing folder sets `ec` and skips the loop.
            std::error_code removeError;
            fs::remove(it->path(), removeError);
        }
    }
    // No file is the normal state of a suite that was never saved; it starts empty without a log
    // line.
    if (!fs::exists(path, ec)) return;
    const auto size = fs::file_size(path, ec);
    if (ec || size > kMaxFileSize) {
        moveAside(ec ? ec.message() : "too large");
        return;
    }
    std::string text(size, '\0');
    const int fd = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        logger().error("Cannot open user defaults " + filePath + ": " + std::strerror(errno));
        return;
    }
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // Stops on an error or when the file turns out shorter than its reported size; the buffer
        // is then cut to what was read.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    text.resize(got);

    auto parsed = Value::fromJSON(text);
    if (!parsed) {
        const Value* debug = parsed.error().userInfo().count("NSDebugDescription")
                                 ? &parsed.error().userInfo().at("NSDebugDescription")
                                 : nullptr;
        moveAside(debug ? debug->stringValue() : "malformed JSON");
        return;
    }
    const Value* version = parsed->find("version");
    const Value* stored = parsed->find("values");
    if (!version || version->type() != Value::Type::Int || version->integerValue() != kFileVersion || !stored ||
        !stored->isDictionary()) {
        moveAside("not a user defaults file");
        return;
    }
    // Filled on the side and assigned at the end, so one bad entry leaves the suite empty instead
    // of half loaded.
    Value::Dictionary loaded;
    for (const auto& [key, item] : *stored->asDictionary()) {
        auto decoded = decode(item);
        // A top-level null is refused because setObject() treats null as removal and so never
        // stores one. Nulls inside arrays and dictionaries are fine.
        if (!decoded || decoded->isNull()) {
            moveAside("bad value for key \"" + key + "\"");
            return;
        }
        loaded.emplace(key, std::move(*decoded));
    }
    values = std::move(loaded);
}

void UserDefaults::Impl::scheduleFlush() {
    // Called with `mutex` held.
    if (flushScheduled) return;
    // Merges bursts: a hundred changes made before the queue gets to run lead to one flush.
    flushScheduled = true;
    // Weak, so a waiting flush doesn't keep a released suite alive. If the suite is gone by then,
    // its destructor has already flushed.
    std::weak_ptr<Impl> weak = weak_from_this();
    writeQueue()->async([weak] {
        if (auto self = weak.lock()) self->flush();
    });
}

bool UserDefaults::Impl::flush() {
    // Held from snapshot to rename. Otherwise a slow writer with an older snapshot could replace a
    // newer file.
    std::lock_guard writing(writeMutex);
    Value::Dictionary snapshot;
    uint64_t snapshotGeneration = 0;
    {
        std::lock_guard lock(mutex);
        // Cleared under the same lock that takes the snapshot: a later change isn't in the
        // snapshot, but it finds the flag down and queues another flush.
        flushScheduled = false;
        // Nothing changed since the last save, which counts as success and leaves the disk
        // untouched.
        if (generation == savedGeneration) return true;
        snapshot = values;
        snapshotGeneration = generation;
    }
    // Encoding and writing work on the copy with `mutex` free, so lookups and changes don't wait
    // for the disk.
    Value::Dictionary encoded;
    for (const auto& [key, item] : snapshot) encoded.emplace(key, encode(item));
    Value file = Value::dictionary({{"version", Value(kFileVersion)}, {"values", Value(std::move(encoded))}});
    std::string failure;
    if (!writeFileAtomically(filePath, file.toJSON(Value::JSONStyle::Pretty), failure)) {
        logger().error("Cannot save user defaults: " + failure);
        // savedGeneration stays behind, so the next flush, after another change or by
        // synchronize(), tries again.
        return false;
    }
    std::lock_guard lock(mutex);
    // Records the generation that was written, not the current one. If the snapshot was 5 and a
    // change made it 6 during the write, 5 is stored and the next flush still sees work to do.
    savedGeneration = std::max(savedGeneration, snapshotGeneration);
    return true;
}

namespace {

// Holds strong references, so a suite lives until the data root changes or the cache is reset,
// even if nobody else keeps it.
struct InstanceCache {
    std::mutex mutex;
    std::string root;
    std::map<std::string, std::shared_ptr<UserDefaults>> instances;  // by file name
};

InstanceCache& cache() {
    // Never deleted, because the exit handlers below still read it.
    static InstanceCache* c = [] {
        auto* made = new InstanceCache();
        // Pending writes reach the disk when the process exits normally, by exit() or by
        // quick_exit() (which programs with threads that live for the process use).
        static constexpr auto synchronizeAll = [] {
            // Copied under the lock and flushed after it, so the cache isn't locked during disk
            // writes.
            std::vector<std::shared_ptr<UserDefaults>> all;
            {
                std::lock_guard lock(cache().mutex);
                for (auto& [name, instance] : cache().instances) all.push_back(instance);
            }
            for (auto& instance : all) instance->synchronize();
        };
        // Both registrations are needed: exit() doesn't run the quick_exit handlers, nor the other
        // way round. The lambda captures nothing, so it converts to the plain function pointer
        // these calls take.
        std::atexit(synchronizeAll);
        std::at_quick_exit(synchronizeAll);
        return made;
    }();
    return *c;
}

// Call with c.mutex held. The instances are returned rather than dropped so that the caller can
// flush and release them after unlocking.
std::vector<std::shared_ptr<UserDefaults>> takeInstances(InstanceCache& c) {
    std::vector<std::shared_ptr<UserDefaults>> taken;
    for (auto& [name, instance] : c.instances) taken.push_back(std::move(instance));
    c.instances.clear();
    return taken;
}

}  // namespace

std::shared_ptr<UserDefaults> UserDefaults::standard() { return suite(std::string()); }

std::shared_ptr<UserDefaults> UserDefaults::suite(const std::string& name) {
    // The empty name is resolved first, so standard() and suite() with the same identifier share
    // one instance.
    const std::string suiteName = name.empty() ? standardSuiteName() : name;
    const std::string root = FileLocations::dataRoot();
    std::vector<std::shared_ptr<UserDefaults>> stale;
    std::shared_ptr<UserDefaults> result;
    {
        InstanceCache& c = cache();
        std::lock_guard lock(c.mutex);
        // Cached instances keep the file path of the root they were made for, so a new root
        // empties the cache.
        if (c.root != root) {
            stale = takeInstances(c);
            c.root = root;
        }
        const std::string stem = fileStem(suiteName);
        // Lookup, creation and loading happen under one lock, so two threads asking for the same
        // suite at once get the same instance.
        auto it = c.instances.find(stem);
        if (it != c.instances.end()) {
            result = it->second;
        } else {
            const std::string path = FileLocations::preferencesDirectory() + "/" + stem + ".json";
            result = std::shared_ptr<UserDefaults>(new UserDefaults(suiteName, path));
            c.instances.emplace(stem, result);
        }
    }
    // Instances of the previous data root still owe their pending writes to it.
    for (auto& instance : stale) instance->synchronize();
    return result;
}

void UserDefaults::resetForTesting() {
    std::vector<std::shared_ptr<UserDefaults>> taken;
    {
        InstanceCache& c = cache();
        std::lock_guard lock(c.mutex);
        taken = takeInstances(c);
    }
    // Flushed before returning, so a following suite() call loads the latest values from disk.
    // Callers still holding an old instance keep a separate copy of the settings.
    for (auto& instance : taken) instance->synchronize();
}

UserDefaults::UserDefaults(std::string suiteName, std::string filePath) : impl_(std::make_shared<Impl>()) {
    impl_->suiteName = std::move(suiteName);
    impl_->filePath = std::move(filePath);
    impl_->load();
}

// The last chance to save, as a queued flush holds only a weak reference and will find nothing.
UserDefaults::~UserDefaults() { impl_->flush(); }

Value UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->values.find(key);
    if (it != impl_->values.end()) return it->second;
    auto registered = impl_->registered.find(key);
    return registered != impl_->registered.end() ? registered->second : Value();
}

// Null removes the stored value, which lets a registered default show through again. The order is
// willChangeValue, the change, didChangeValue, then the notification, and the value mutex is held
// for the change alone. Removing an absent key still counts as a change and notifies.
void UserDefaults::setObject(std::string_view key, Value value) {
    // At the limit, 250 containers take 500 levels, the innermost scalar's tag 1 and the file's
    // two outer objects 2: 503 in all, below the reader's 512.
    if (depthOf(value) > kMaxStoredDepth) {
        logger().error("Refusing to store a value nested deeper than " + std::to_string(kMaxStoredDepth) +
                       " levels for key \"" + std::string(key) + "\"");
        return;
    }
    // Must come before the lock: it may call valueForKey(), which locks the same non-recursive
    // mutex.
    willChangeValue(key);
    {
        std::lock_guard lock(impl_->mutex);
        if (value.isNull()) {
            auto it = impl_->values.find(key);
            if (it != impl_->values.end()) impl_->values.erase(it);
        } else {
            impl_->values.insert_or_assign(std::string(key), std::move(value));
        }
        ++impl_->generation;
        // Inside the lock because flushScheduled is guarded by it.
        impl_->scheduleFlush();
    }
    didChangeValue(key);
    // Passes only the address as the sender's identity. post() returns after the observers have
    // run, so a slow observer delays the caller.
    NotificationCenter::defaultCenter()->post(kDidChangeNotification, this);
}

void UserDefaults::removeObject(std::string_view key) { setObject(key, Value()); }

// Numbers are given as text; a missing key or another kind of value gives nullopt.
std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    Value v = objectForKey(key);
    if (v.isString()) return *v.asString();
    if (v.isNumber()) return v.stringValue();
    return std::nullopt;
}

int64_t UserDefaults::integerForKey(std::string_view key) const { return objectForKey(key).integerValue(); }

bool UserDefaults::boolForKey(std::string_view key) const { return objectForKey(key).boolValue(); }

double UserDefaults::doubleForKey(std::string_view key) const { return objectForKey(key).doubleValue(); }

Value::Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(impl_->mutex);
    Value::Dictionary all = impl_->registered;
    // Stored values override defaults: registered {a: 1, b: 2} with stored {b: 3} gives {a: 1, b:
    // 3}.
    for (const auto& [key, value] : impl_->values) all.insert_or_assign(key, value);
    return all;
}

// Merges into earlier registrations, with the later value winning for a repeated key. Neither the
// generation nor the observers are touched, because nothing here goes to disk.
void UserDefaults::registerDefaults(const Value::Dictionary& defaults) {
    std::lock_guard lock(impl_->mutex);
    for (const auto& [key, value] : defaults) {
        if (value.isNull()) continue;
        impl_->registered.insert_or_assign(key, value);
    }
}

// Blocks until the file is written. Also true when there was nothing to save; false means the
// changes exist only in memory so far.
bool UserDefaults::synchronize() { return impl_->flush(); }

const std::string& UserDefaults::suiteName() const { return impl_->suiteName; }

const std::string& UserDefaults::filePath() const { return impl_->filePath; }

// Lets Object's observation machinery read old and new values, registered defaults included.
Value UserDefaults::valueForKey(std::string_view key) const { return objectForKey(key); }

}  // namespace platform
