/*
 * Implements the runtime extras of the base object: associated values and deallocation handlers
 * behind one mutex, and a separately shared registry of key-value observers. Tokens hold the
 * registry weakly and their own entry strongly, which lets them outlive the object. A change is a
 * willChangeValue/didChangeValue pair on one thread: the first stores the old value under thread
 * and key, the second takes it back and reports to the observers. Handlers and valueForKey() are
 * called with no lock held, so they may call back into the object.
 */
#include "platform/foundation/Object.h"

#include <cxxabi.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <map>
#include <thread>
#include <unordered_map>

#include "platform/foundation/ClassRegistry.h"

namespace platform {

// Owned jointly by the registry, the token and any delivery under way. `active` is atomic because
// deliveries read it without the registry's mutex.
struct KeyValueObservation::Entry {
    std::string key;
    KeyValueObservingOptions options;
    std::function<void(const KeyValueChange&)> handler;
    std::atomic<bool> active{true};
};

struct KeyValueObservation::Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;
    // Old values read by willChangeValue, per thread and key, waiting for didChangeValue.
    // Nested will/did pairs for the same key stack up.
    std::map<std::pair<std::thread::id, std::string>, std::vector<Value>, std::less<>> pendingOld;

    // The flag is cleared before the lock is taken, so a delivery on another thread stops calling
    // the handler as early as possible. Entries are compared by pointer, so two observations of
    // the same key stay distinct, and an entry that is already gone is ignored.
    void remove(const std::shared_ptr<Entry>& entry) {
        entry->active = false;
        std::lock_guard lock(mutex);
        std::erase(entries, entry);
    }

    // Returns a copy so that callers can run handlers after the lock is released, while
    // observations come and go. The order is that of the observe() calls.
    std::vector<std::shared_ptr<Entry>> observersOf(std::string_view key) {
        std::lock_guard lock(mutex);
        std::vector<std::shared_ptr<Entry>> found;
        for (const auto& e : entries)
            if (e->key == key) found.push_back(e);
        return found;
    }
};

KeyValueObservation::KeyValueObservation(std::weak_ptr<Registry> registry, std::shared_ptr<Entry> entry)
    : registry_(std::move(registry)), entry_(std::move(entry)) {}

KeyValueObservation::~KeyValueObservation() { invalidate(); }

// A moved-from shared_ptr is null, so the source's destructor finds no entry and leaves the
// observation running.
KeyValueObservation::KeyValueObservation(KeyValueObservation&& other) noexcept
    : registry_(std::move(other.registry_)), entry_(std::move(other.entry_)) {}

KeyValueObservation& KeyValueObservation::operator=(KeyValueObservation&& other) noexcept {
    if (this != &other) {
        // Ends the observation held so far; overwriting the pointers alone would leave its entry
        // in the registry.
        invalidate();
        registry_ = std::move(other.registry_);
        entry_ = std::move(other.entry_);
    }
    return *this;
}

void KeyValueObservation::invalidate() {
    if (!entry_) return;
    // Cleared here as well as in remove(), because the registry may already be gone with its
    // object.
    entry_->active = false;
    if (auto registry = registry_.lock()) registry->remove(entry_);
    entry_.reset();
    registry_.reset();
}

bool KeyValueObservation::isValid() const { return entry_ && entry_->active && !registry_.expired(); }

struct Object::Side {
    std::mutex mutex;
    std::unordered_map<const void*, std::any> associated;
    std::vector<std::function<void()>> deallocationHandlers;
};

Object::Object() : side_(std::make_unique<Side>()), observers_(std::make_shared<KeyValueObservation::Registry>()) {}

// Both collections are moved into locals first, so handlers and destructors of associated values
// run with the mutex free. The registry is released with the members afterwards, and remaining
// tokens then find it expired.
Object::~Object() {
    std::vector<std::function<void()>> handlers;
    std::unordered_map<const void*, std::any> associated;
    {
        std::lock_guard lock(side_->mutex);
        handlers.swap(side_->deallocationHandlers);
        associated.swap(side_->associated);
    }
    for (auto& handler : handlers) handler();
    // `associated` goes out of scope here, after the handlers, outside the lock.
}

namespace {
// Drops every "qualifier::" (namespaces, including "(anonymous namespace)", and enclosing
// classes), inside template arguments too.
std::string withoutQualifiers(const std::string& name) {
    // For "std::vector<ns::Foo>", "std" is appended and the "::" cuts `out` back to 0; "vector<"
    // moves tokenStart to 7; "ns" is appended and cut back to 7, which leaves "vector<Foo>".
    std::string out;
    size_t tokenStart = 0;  // where the current qualifier would start in `out`
    for (size_t i = 0; i < name.size(); ++i) {
        if (name.compare(i, 2, "::") == 0) {
            out.resize(tokenStart);
            ++i;
            continue;
        }
        const char c = name[i];
        const bool partOfName = std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        // Characters such as '<', ',' or a space end a token and are kept. The 21-character
        // anonymous namespace marker counts as part of a name despite its parentheses and space,
        // so that the "::" after it can drop it.
        if (!partOfName && !(c == '(' && name.compare(i, 21, "(anonymous namespace)") == 0)) {
            out += c;
            tokenStart = out.size();
            continue;
        }
        if (c == '(') {
            out += name.substr(i, 21);
            // 20 here and 1 from the loop step past the 21 characters just copied.
            i += 20;
            continue;
        }
        out += c;
    }
    return out;
}
}  // namespace

std::string classNameForType(const std::type_info& type) {
    // A registered name wins and is returned as it stands, with no qualifiers removed.
    if (auto name = ClassRegistry::shared().nameForType(std::type_index(type))) return *name;
    const char* mangled = type.name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // If demangling fails, the raw type name is used. The demangled buffer comes from malloc,
    // hence free(), which accepts null.
    std::string result = (status == 0 && demangled) ? demangled : mangled;
    std::free(demangled);
    return withoutQualifiers(result);
}

std::string Object::className() const { return classNameForType(typeid(*this)); }

void Object::storeAssociated(const void* key, std::any value) {
    std::any previous;
    {
        std::lock_guard lock(side_->mutex);
        std::any& slot = side_->associated[key];
        // For a new key the slot is created empty, so `previous` stays empty too.
        previous.swap(slot);
        slot = std::move(value);
    }
    // `previous` is released outside the lock: its destructor may call back into this object.
}

std::any Object::loadAssociated(const void* key) const {
    std::lock_guard lock(side_->mutex);
    auto it = side_->associated.find(key);
    // The copy is made under the lock. As setAssociatedValue() stores shared_ptrs, the caller's
    // copy keeps the value alive even if another thread replaces it right away.
    return it == side_->associated.end() ? std::any() : it->second;
}

void Object::removeAssociatedValue(const void* key) {
    std::any previous;
    {
        std::lock_guard lock(side_->mutex);
        auto it = side_->associated.find(key);
        if (it == side_->associated.end()) return;
        // Taken out before the erase so that the value is destroyed after the lock is released, as
        // in storeAssociated().
        previous.swap(it->second);
        side_->associated.erase(it);
    }
}

void Object::addDeallocationHandler(std::function<void()> handler) {
    // Calling an empty std::function throws, and an exception leaving ~Object would terminate the
    // process.
    if (!handler) return;
    std::lock_guard lock(side_->mutex);
    side_->deallocationHandlers.push_back(std::move(handler));
}

KeyValueObservation Object::observe(std::string key, KeyValueObservingOptions options,
                                    std::function<void(const KeyValueChange&)> handler) {
    auto entry = std::make_shared<KeyValueObservation::Entry>();
    entry->key = std::move(key);
    entry->options = options;
    entry->handler = std::move(handler);
    {
        std::lock_guard lock(observers_->mutex);
        // Registered before the initial call, so a change made meanwhile, even by the handler
        // itself, is reported as well.
        observers_->entries.push_back(entry);
    }
    if (contains(options, KeyValueObservingOptions::Initial) && entry->handler) {
        KeyValueChange change;
        change.key = entry->key;
        change.isInitial = true;
        if (contains(options, KeyValueObservingOptions::New)) change.newValue = valueForKey(entry->key);
        entry->handler(change);
    }
    return KeyValueObservation(observers_, entry);
}

Value Object::valueForKey(std::string_view) const { return Value(); }

void Object::willChangeValue(std::string_view key) {
    auto observers = observers_->observersOf(key);
    if (observers.empty()) return;
    bool needOld = false;
    // The value is read at most once per change, and only if an observer asked for Old or Prior,
    // since valueForKey() may be costly or take locks of the subclass.
    for (const auto& o : observers)
        needOld = needOld || contains(o->options, KeyValueObservingOptions::Old) ||
                  contains(o->options, KeyValueObservingOptions::Prior);
    Value old = needOld ? valueForKey(key) : Value();
    {
        std::lock_guard lock(observers_->mutex);
        // Stored even when no observer needs the value, so that didChangeValue() has an item to
        // take for this call.
        observers_->pendingOld[{std::this_thread::get_id(), std::string(key)}].push_back(old);
    }
    for (const auto& o : observers) {
        if (!o->active || !contains(o->options, KeyValueObservingOptions::Prior) || !o->handler) continue;
        KeyValueChange change;
        change.key = std::string(key);
        change.isPrior = true;
        if (contains(o->options, KeyValueObservingOptions::Old)) change.oldValue = old;
        o->handler(change);
    }
}

void Object::didChangeValue(std::string_view key) {
    // Stays empty when willChangeValue() stored nothing, which happens when nobody observed the
    // key at that time.
    std::optional<Value> old;
    {
        std::lock_guard lock(observers_->mutex);
        auto it = observers_->pendingOld.find(std::pair{std::this_thread::get_id(), std::string(key)});
        if (it != observers_->pendingOld.end()) {
            old = std::move(it->second.back());
            it->second.pop_back();
            // Dropping empty stacks keeps the map from growing with threads and keys, and ensures
            // that back() above always has an element.
            if (it->second.empty()) observers_->pendingOld.erase(it);
        }
    }
    // Looked up only after the stored value was taken: if all observers ended since
    // willChangeValue(), the value must still go, or a later change would report it.
    auto observers = observers_->observersOf(key);
    if (observers.empty()) return;
    bool needNew = false;
    for (const auto& o : observers) needNew = needNew || contains(o->options, KeyValueObservingOptions::New);
    Value current = needNew ? valueForKey(key) : Value();
    for (const auto& o : observers) {
        // Checked again for each observer because an earlier handler in this loop may have ended a
        // later observation.
        if (!o->active || !o->handler) continue;
        KeyValueChange change;
        change.key = std::string(key);
        // An observation made between will and did has no old value to report.
        if (contains(o->options, KeyValueObservingOptions::Old)) change.oldValue = old.value_or(Value());
        if (contains(o->options, KeyValueObservingOptions::New)) change.newValue = current;
        o->handler(change);
    }
}

}  // namespace platform
